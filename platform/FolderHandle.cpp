#include "platform/FolderHandle.h"

#include <array>
#include <cmath>

// What both systems share: names, rights, patience and the walks that flush
// and remove a tree.
// Each system's own calls live in FolderHandle_posix.cpp and
// FolderHandle_windows.cpp, of which the build takes one.

namespace dravel
{
    FolderHandle::TestHooks FolderHandle::testHooks;

    // Scanners let go of a fresh file within moments; a few seconds cover a
    // slow one without leaving a truly stuck click frozen long.
    juce::RelativeTime FolderHandle::patience = juce::RelativeTime::seconds (5);

    namespace
    {
        // What the waits of the living SharedPatience have spent of each
        // allowance, in milliseconds; none while none lives. All work on
        // folders runs on the message thread.
        std::optional<std::array<double, 2>> sharedWaits;
    }

    FolderHandle::FolderHandle (Native handle, juce::File location, Rights granted)
        : native (handle), where (std::move (location)), rights (granted)
    {
        if (testHooks.opened)
            testHooks.opened (where, rights);
    }

    FolderHandle::SharedPatience::SharedPatience() : outermost (! sharedWaits.has_value())
    {
        if (outermost)
            sharedWaits.emplace (std::array<double, 2> {});
    }

    FolderHandle::SharedPatience::~SharedPatience()
    {
        if (outermost)
            sharedWaits.reset();
    }

    bool FolderHandle::Identity::operator!= (const Identity& other) const
    {
        return volume != other.volume || file != other.file;
    }

    namespace
    {
        // A name as a listing gives it, never a path: what removeTree takes
        // from an Entry, which its caller could have made up.
        bool isListedName (const FolderHandle::NativeName& name)
        {
            using Char = FolderHandle::NativeName::value_type;
            const FolderHandle::NativeName separators { Char ('/'), Char ('\\'), Char (':') };

            return ! name.empty() && name != FolderHandle::NativeName (1, Char ('.'))
                && name != FolderHandle::NativeName (2, Char ('.'))
                && name.find_first_of (FolderHandle::thisSystem == FolderHandle::System::posix ? separators.substr (0, 1)
                                                                                              : separators)
                       == FolderHandle::NativeName::npos;
        }

        // The paths of entries inside a tree being removed serve only the test
        // hooks; a deep tree would spend most of its time building them.
        bool hooked()
        {
            const auto& hooks = FolderHandle::testHooks;
            return hooks.listed || hooks.made || hooks.refuseRemoval || hooks.busy || hooks.flushed || hooks.opened;
        }

        // How many folders of a tree being removed keep their handles open,
        // and how deep a tree may be: deeper than any path a system can name,
        // and shallow enough that a hostile one costs seconds, not hours.
        constexpr size_t openLevels = 64, deepestLevel = 32768;

        // How deep a tree may be flushed. A bundle is a few levels deep; only
        // someone else's doing makes a freshly written tree deeper.
        constexpr size_t flushedLevels = 64;
    }

    juce::String FolderHandle::temporaryNameFor (const juce::String& name)
    {
        return "." + name + ".new" + juce::String::toHexString (juce::Random().nextInt64());
    }

    bool FolderHandle::isEntryName (const juce::String& name, System system)
    {
        if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
            return false;

        // Longer names than NTFS keeps would only fail, or, past 32,767 units,
        // wrap the length that NT names carry and name another entry.
        constexpr size_t longest = 255 * sizeof (juce::CharPointer_UTF16::CharType);

        return system == System::posix
            || (! name.containsAnyOf ("\\:") && juce::CharPointer_UTF16::getBytesRequiredFor (name.getCharPointer()) <= longest);
    }

    juce::uint32 FolderHandle::windowsFolderAccess (Rights granted)
    {
        constexpr juce::uint32 listDirectory = 0x1, addFile = 0x2, addSubdirectory = 0x4, traverse = 0x20,
                               readAttributes = 0x80, synchronize = 0x100000;

        const auto reading = listDirectory | traverse | readAttributes | synchronize;
        return granted == Rights::change ? reading | addFile | addSubdirectory : reading;
    }

    FolderHandle::Kind FolderHandle::kindOfWindowsEntry (juce::uint32 attributes, juce::uint32 reparseTag)
    {
        constexpr juce::uint32 directory = 0x10, reparsePoint = 0x400, nameSurrogate = 0x20000000;

        if ((attributes & reparsePoint) != 0 && (reparseTag & nameSurrogate) != 0)
            return Kind::link;

        return (attributes & directory) != 0 ? Kind::folder : Kind::file;
    }

    bool FolderHandle::isBusyOnWindows (juce::uint32 status, Work work)
    {
        constexpr juce::uint32 accessDenied = 0xC0000022, sharingViolation = 0xC0000043, directoryNotEmpty = 0xC0000101;

        if (status == sharingViolation)
            return true;

        return (work == Work::moving && status == accessDenied) || (work == Work::removing && status == directoryNotEmpty);
    }

    bool FolderHandle::patiently (const juce::File& entry, Work work, Allowance allowance, const std::function<Outcome()>& attempt)
    {
        // Only the pauses count against the allowance: slow work (a large
        // bundle, a slow disk) spends none of it.
        double ownWaits = 0;
        auto& waited = sharedWaits.has_value() ? (*sharedWaits)[(size_t) allowance] : ownWaits;
        const auto allowed = (double) patience.inMilliseconds();

        // Short pauses first: most waits end within a few milliseconds.
        for (int pause = 2;; pause = juce::jmin (pause * 2, 250))
        {
            const auto outcome = testHooks.busy && testHooks.busy (entry, work) ? Outcome::busy : attempt();

            if (outcome != Outcome::busy)
                return outcome == Outcome::done;

            if (waited >= allowed)
                return false;

            const auto milliseconds = (int) std::ceil (juce::jmin ((double) pause, allowed - waited));

            if (testHooks.pause)
            {
                waited += testHooks.pause (milliseconds, allowance);
            }
            else
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                juce::Thread::sleep (milliseconds);
                waited += juce::Time::getMillisecondCounterHiRes() - start;
            }
        }
    }

    std::unique_ptr<FolderHandle> FolderHandle::openFolder (const juce::String& name) const
    {
        return isEntryName (name) ? openChildFolder (nativeNameOf (name), where.getChildFile (name)) : nullptr;
    }

    FolderHandle::Kind FolderHandle::kindOf (const juce::String& name) const
    {
        return isEntryName (name) ? kindOfChild (nativeNameOf (name)) : Kind::unknown;
    }

    bool FolderHandle::move (const juce::String& name, const FolderHandle& destination, const juce::String& newName,
                             Allowance allowance) const
    {
        return isEntryName (name) && isEntryName (newName)
            && patiently (where.getChildFile (name), Work::moving, allowance,
                          [&] { return moveChild (nativeNameOf (name), destination, nativeNameOf (newName)); });
    }

    bool FolderHandle::removeTree (const juce::String& name, Allowance allowance) const
    {
        return isEntryName (name) && removeTreeAt (nativeNameOf (name), allowance);
    }

    bool FolderHandle::removeTree (const Entry& entry, Allowance allowance) const
    {
        return isListedName (entry.nativeName) && removeTreeAt (entry.nativeName, allowance);
    }

    bool FolderHandle::flushTree (const juce::String& name) const
    {
        if (! isEntryName (name))
            return false;

        const auto child = nativeNameOf (name);
        return flushTreeAt (child, kindOfChild (child), 0);
    }

    // A step like any other, so that tests can hold it up through the same
    // hook; the system itself never reports a folder's flush busy.
    bool FolderHandle::flush() const
    {
        if (! patiently (where, Work::flushing, Allowance::work, [this] { return flushFolder() ? Outcome::done : Outcome::failed; }))
            return false;

        if (testHooks.flushed)
            testHooks.flushed (where);

        return true;
    }

    bool FolderHandle::flushTreeAt (const NativeName& name, Kind kind, size_t depth) const
    {
        const auto entry = hooked() ? where.getChildFile (nameOf (name)) : juce::File();

        if (kind == Kind::file)
        {
            if (! patiently (entry, Work::flushing, Allowance::work, [&] { return flushFile (name); }))
                return false;

            if (testHooks.flushed)
                testHooks.flushed (entry);

            return true;
        }

        const auto folder = kind == Kind::folder && depth < flushedLevels ? openChildFolder (name, entry) : nullptr;

        if (folder == nullptr)
            return false;

        // Everything in the folder, then the folder itself: once this is
        // done, every name below it and what each stands for are on disk.
        const auto children = folder->list();

        if (! children.has_value())
            return false;

        bool all = true;

        for (const auto& child : *children)
            all = folder->flushTreeAt (child.nativeName, child.kind, depth + 1) && all;

        return all && folder->flush();
    }

    bool FolderHandle::removeChildPatiently (const NativeName& name, Allowance allowance) const
    {
        if (kindOfChild (name) == Kind::none)
            return true;

        const auto entry = hooked() ? where.getChildFile (nameOf (name)) : juce::File();

        if (testHooks.refuseRemoval && testHooks.refuseRemoval (entry))
            return false;

        patiently (entry, Work::removing, allowance, [&] { return removeChild (name); });
        return kindOfChild (name) == Kind::none;
    }

    bool FolderHandle::removeTreeAt (const NativeName& name, Allowance allowance) const
    {
        // The folders being emptied, the deepest last. The loop keeps its own
        // list instead of recursing, so the stack stays flat however deep the
        // tree is, and only the deepest few levels keep their handles. A level
        // whose handle was closed is opened again from the level below it on
        // the way back up, and must be the very folder it was. What stands at
        // a name may change between any two steps; each works on what is there
        // at that moment and follows nothing.
        struct Level
        {
            NativeName name;
            Identity id;
            std::unique_ptr<FolderHandle> folder;  // null while closed
            std::vector<NativeName> subfolders;    // still to be emptied and removed
            bool listed = false;
            bool whole = true;                     // everything in it went so far
        };

        std::vector<Level> levels;

        const auto enter = [&] (const FolderHandle& parent, const NativeName& child)
        {
            if (levels.size() >= deepestLevel)
                return false;

            auto folder = parent.openChildFolder (child, hooked() ? parent.where.getChildFile (nameOf (child)) : juce::File());

            if (folder == nullptr)
                return false;

            const auto id = folder->identity();
            levels.push_back ({ child, id, std::move (folder), {} });

            if (levels.size() > openLevels)
                levels[levels.size() - 1 - openLevels].folder.reset();

            return true;
        };

        if (kindOfChild (name) != Kind::folder || ! enter (*this, name))
            return removeChildPatiently (name, allowance);

        while (! levels.empty())
        {
            auto& level = levels.back();

            if (level.folder == nullptr)
            {
                // Not to be found again: what holds it cannot be emptied.
                levels.pop_back();

                if (! levels.empty())
                    levels.back().whole = false;

                continue;
            }

            const auto& folder = *level.folder;

            if (! level.listed)
            {
                folder.allowRemovalInside();
                auto listing = folder.list();
                level.listed = true;

                // What it holds unknown, it is neither emptied nor removed.
                level.whole = listing.has_value();
                auto entries = std::move (listing).value_or (std::vector<Entry>());

                if (testHooks.listed)
                    testHooks.listed (folder.where);

                for (auto& entry : entries)
                {
                    if (entry.kind == Kind::folder)
                        level.subfolders.push_back (std::move (entry.nativeName));
                    else
                        level.whole = folder.removeChildPatiently (entry.nativeName, allowance) && level.whole;
                }

                continue;
            }

            if (! level.subfolders.empty())
            {
                const auto child = std::move (level.subfolders.back());
                level.subfolders.pop_back();

                // No folder any more, or not one to enter: it goes as itself.
                if (folder.kindOfChild (child) != Kind::folder || ! enter (folder, child))
                {
                    auto& stillThere = levels.back();   // enter() added nothing
                    stillThere.whole = folder.removeChildPatiently (child, allowance) && stillThere.whole;
                }

                continue;
            }

            // Emptied, or as far as it would go. Its own name goes only when
            // nothing is left in it; otherwise that would only be refused.
            auto emptied = std::move (level);
            levels.pop_back();

            // Its own handle goes first: Windows only marks a folder that is
            // still open for deletion, and its name would stay.
            if (levels.empty())
            {
                emptied.folder.reset();

                if (emptied.whole)
                    removeChildPatiently (emptied.name, allowance);

                break;
            }

            auto& parent = levels.back();

            if (parent.folder == nullptr)
                parent.folder = emptied.folder->folderAbove (parent.id, hooked() ? emptied.folder->where.getParentDirectory() : juce::File());

            emptied.folder.reset();
            parent.whole = parent.folder != nullptr && emptied.whole
                        && parent.folder->removeChildPatiently (emptied.name, allowance) && parent.whole;
        }

        return kindOfChild (name) == Kind::none;
    }
}

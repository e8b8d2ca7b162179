#include "main_view/InstallEngine.h"

#include "platform/FolderHandle.h"

#include <optional>

namespace dravel
{
    namespace
    {
        using Kind = FolderHandle::Kind;
        using Allowance = FolderHandle::Allowance;

        // The name of a work folder kept beside a bundle: "new" for a staged
        // bundle, "old" for an old bundle set aside while the new one goes in,
        // "gone" for a set-aside copy being removed.
        juce::String workName (const juce::String& bundleName, const char* use)
        {
            return InstallEngine::workFolderPrefix + bundleName + "." + use;
        }

        // An old bundle set aside by a replace: "old", perhaps numbered.
        bool isSetAsideName (const juce::String& name, const juce::String& bundleName)
        {
            const auto aside = workName (bundleName, "old");
            return name.startsWith (aside) && name.substring (aside.length()).containsOnly ("0123456789");
        }

        // A work folder's name that nothing stands at yet; none when the folder
        // will not say (a volume gone, no right to look) or is full of them.
        std::optional<juce::String> freeName (const FolderHandle& folder, const juce::String& name)
        {
            for (int number = 1; number <= 100; ++number)
            {
                const auto candidate = number == 1 ? name : name + juce::String (number);
                const auto kind = folder.kindOf (candidate);

                if (kind == Kind::none)
                    return candidate;

                if (kind == Kind::unknown)
                    break;
            }

            return {};
        }

        // Moves what stands at the name to a removal name, then removes it.
        // Defined last: every removal of a bundle or an old copy ends in it.
        bool moveAwayAndRemove (const FolderHandle& folder, const juce::String& name, const juce::String& bundleName);

        // The parts of an entry's name, taken apart at either separator with
        // "." and ".." applied; nothing when it climbs out of where it is
        // extracted. JUCE's own check misses a ".." after the first part, and
        // Windows reads a colon as a drive or a stream and trims trailing dots
        // and blanks, so names with those are refused outright.
        std::optional<juce::StringArray> partsOf (const juce::String& entryName)
        {
            const auto name = entryName.replaceCharacter ('\\', '/');

            if (name.startsWithChar ('/') || name.containsChar (':'))
                return {};

            juce::StringArray parts;

            for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
            {
                if (part.isEmpty() || part == ".")
                    continue;

                if (part == "..")
                {
                    if (parts.isEmpty())
                        return {};

                    parts.remove (parts.size() - 1);
                }
                else if (part.endsWithChar ('.') || part.endsWithChar (' '))
                {
                    return {};
                }
                else
                {
                    parts.add (part);
                }
            }

            return parts;
        }

        // JUCE would create a link entry as a link and then write through it,
        // so an archive with any link is refused whole, and so is one with a
        // name that lands anywhere but in the bundle.
        bool holdsOnlyTheBundle (const juce::ZipFile& zip, const juce::String& bundleName)
        {
            if (zip.getNumEntries() == 0)
                return false;

            for (int i = 0; i < zip.getNumEntries(); ++i)
            {
                const auto* entry = zip.getEntry (i);
                const auto parts = partsOf (entry->filename);

                if (entry->isSymbolicLink || ! parts.has_value() || parts->isEmpty() || (*parts)[0] != bundleName)
                    return false;
            }

            return true;
        }

        // A replace cut short (a crash, a power cut) between moving the old
        // bundle aside and moving the new one in, or one whose move back was
        // refused, leaves the only copy aside. It goes back first, so that an
        // install that then fails still leaves the plug-in that was there.
        // Whatever it is goes back, since it is what stood at the bundle's
        // name: an older VST3 may be a single file where ours is a folder.
        // Never one whose removal has begun (see moveAwayAndRemove). One that
        // won't move back stays where it is, and so does every other set-aside
        // copy, until replaceBundle has a new bundle at the name or an
        // uninstall removes them.
        void putBackSetAside (const FolderHandle& folder, const juce::String& bundleName,
                              const std::vector<FolderHandle::Entry>& entries)
        {
            if (folder.kindOf (bundleName) != Kind::none)
                return;

            juce::StringArray candidates;

            for (const auto& entry : entries)
                if (isSetAsideName (entry.name, bundleName))
                    candidates.add (entry.name);

            candidates.sortNatural();

            // Undoes an earlier move aside, so it waits on the undo allowance,
            // which this click's work cannot have spent.
            for (const auto& candidate : candidates)
                if (folder.move (candidate, folder, bundleName, Allowance::undo))
                    return;
        }

        // Removes what an interrupted run or a held-up removal left beside
        // this bundle under its work names, and no other bundle's: staging
        // folders and copies whose removal had begun, but no set-aside copy
        // (see removeSetAsideCopies). Says whether all of it went; what could
        // not be removed (a file that a running host holds) is stepped around
        // by the names the install picks.
        bool removeLeftovers (const FolderHandle& folder, const juce::String& bundleName,
                              const std::vector<FolderHandle::Entry>& entries)
        {
            const auto prefix = workName (bundleName, "");
            bool allGone = true;

            for (const auto& entry : entries)
            {
                const auto isLeftover = entry.name.startsWith (prefix) && ! isSetAsideName (entry.name, bundleName);

                if (isLeftover && ! folder.removeTree (entry))
                    allGone = false;
            }

            return allGone;
        }

        // Writes one entry below the staging folder. Each folder on its way is
        // found afresh from the staging folder's handle, and only new files
        // are written, so a folder swapped for a link meanwhile stops the
        // format instead of leading the write elsewhere.
        bool extractEntry (juce::ZipFile& zip, int index, const FolderHandle& staging)
        {
            const auto* entry = zip.getEntry (index);
            auto parts = *partsOf (entry->filename);
            const auto isFolder = entry->filename.endsWithChar ('/') || entry->filename.endsWithChar ('\\');
            const auto fileName = isFolder ? juce::String() : parts[parts.size() - 1];

            if (! isFolder)
                parts.remove (parts.size() - 1);

            std::unique_ptr<FolderHandle> held;
            const FolderHandle* folder = &staging;

            for (const auto& part : parts)
            {
                auto next = folder->kindOf (part) == Kind::none ? folder->makeFolder (part) : folder->openFolder (part);

                if (next == nullptr)
                    return false;

                held = std::move (next);
                folder = held.get();
            }

            if (isFolder)
                return true;

            const std::unique_ptr<juce::InputStream> data (zip.createStreamForEntry (index));
            return data != nullptr && folder->writeNewFile (fileName, *data, entry->uncompressedSize, entry->fileTime);
        }

        bool extractAll (juce::ZipFile& zip, const FolderHandle& staging)
        {
            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (! extractEntry (zip, i, staging))
                    return false;

            return true;
        }

        // Removes every set-aside copy of the bundle in the listing: the
        // plug-in the user had, so only an uninstall or a replace whose new
        // bundle's name is on disk calls it. Says whether all of them went.
        bool removeSetAsideCopies (const FolderHandle& folder, const juce::String& bundleName,
                                   const std::vector<FolderHandle::Entry>& entries)
        {
            bool allGone = true;

            for (const auto& entry : entries)
                if (isSetAsideName (entry.name, bundleName) && ! moveAwayAndRemove (folder, entry.name, bundleName))
                    allGone = false;

            return allGone;
        }

        // Puts the staged bundle, already on disk, in the bundle's place; what
        // stands there is moved aside first, and moved back if the new bundle
        // won't go in. Once the new bundle's name is on disk, every set-aside
        // copy goes: the one just set aside and any that an earlier run left.
        // Says whether the new bundle stands there and no old copy is left
        // beside it (hosts that scan folders recursively would find its
        // plug-in file).
        bool replaceBundle (const FolderHandle& folder, const FolderHandle& staging, const juce::String& bundleName)
        {
            if (folder.kindOf (bundleName) != Kind::none)
            {
                const auto aside = freeName (folder, workName (bundleName, "old"));

                if (! aside.has_value() || ! folder.move (bundleName, folder, *aside))
                    return false;

                if (! staging.move (bundleName, folder, bundleName))
                {
                    // Undoes the move aside, on the undo allowance, which the
                    // waits for the move-in cannot have spent.
                    folder.move (*aside, folder, bundleName, Allowance::undo);
                    return false;
                }
            }
            else if (! staging.move (bundleName, folder, bundleName))
            {
                return false;
            }

            // No old copy's removal begins before the new bundle's name is on
            // disk, so that no power cut can take both.
            if (! folder.flush())
                return false;

            const auto entries = folder.list();
            return entries.has_value() && removeSetAsideCopies (folder, bundleName, *entries);
        }

        // Removes a bundle or a set-aside copy. It first takes a removal name,
        // which the put-back never takes, so that one whose removal stops half
        // way (a host holds one of its files, a crash) is never put back or
        // found at the bundle's name; where even that move is refused, it
        // stays whole under its name. True when nothing stood at the name, or
        // when it was moved away and all of it removed; false when it stays
        // at its name, or when any of it stays under the removal name. There
        // a host that scans folders recursively may still find the plug-in
        // file; an install or uninstall of this format removes it once nothing
        // holds it any more.
        bool moveAwayAndRemove (const FolderHandle& folder, const juce::String& name, const juce::String& bundleName)
        {
            if (folder.kindOf (name) == Kind::none)
                return true;

            const auto gone = freeName (folder, workName (bundleName, "gone"));
            return gone.has_value() && folder.move (name, folder, *gone) && folder.removeTree (*gone);
        }
    }

    bool InstallEngine::install (const juce::File& installFolder, const juce::String& bundleName,
                                 const void* archiveData, size_t archiveSize)
    {
        if (installFolder.getFullPathName().isEmpty())
            return false;

        // Unless the caller's click already waits on one.
        const FolderHandle::SharedPatience patience;

        // One private copy of the archive, alive only while this format is handled.
        const juce::MemoryBlock copy (archiveData, archiveSize);
        juce::ZipFile zip (new juce::MemoryInputStream (copy.getData(), copy.getSize(), false), true);

        if (! holdsOnlyTheBundle (zip, bundleName) || ! installFolder.createDirectory())
            return false;

        // The configured path is followed once, here; nothing below it is.
        const auto folder = FolderHandle::open (installFolder, FolderHandle::Rights::change);

        if (folder == nullptr)
            return false;

        // Both steps work from one listing, each on names the other leaves
        // alone (set-aside copies; the other work folders), and each looks
        // afresh at what stands at a name before it works on it.
        const auto entries = folder->list();

        if (! entries.has_value())
            return false;

        putBackSetAside (*folder, bundleName, *entries);
        const auto leftoversGone = removeLeftovers (*folder, bundleName, *entries);
        const auto stagingName = freeName (*folder, workName (bundleName, "new"));

        if (! stagingName.has_value())
            return false;

        bool replaced = false;

        if (auto staging = folder->makeFolder (*stagingName))
        {
            // Every file written before any is flushed: the system writes them
            // back together meanwhile, and the old bundle goes aside only once
            // the new one is wholly on disk. The flush also refuses anything
            // but a plain file or folder tree at the bundle's name.
            const auto staged = extractAll (zip, *staging) && staging->flushTree (bundleName);
            replaced = staged && replaceBundle (*folder, *staging, bundleName);
        }

        // A staged bundle left behind is a second copy for hosts that scan
        // folders recursively. Clearing it away undoes this run's own writing,
        // so it waits on the undo allowance, which the work cannot have spent.
        // Then what this run removed goes to disk as far as the folder's flush
        // takes it (see FolderHandle::flush).
        const auto stagingGone = folder->removeTree (*stagingName, Allowance::undo);
        const auto flushed = folder->flush();
        return replaced && leftoversGone && stagingGone && flushed;
    }

    bool InstallEngine::uninstall (const juce::File& installFolder, const juce::String& bundleName)
    {
        if (installFolder.getFullPathName().isEmpty())
            return false;

        const FolderHandle::SharedPatience patience;
        const auto folder = FolderHandle::open (installFolder, FolderHandle::Rights::change);

        // No install folder holds no bundle; one that cannot be looked at (a
        // volume offline, no rights) may hold one still.
        if (folder == nullptr)
            return FolderHandle::isNoFolder (installFolder);

        // Hosts never find a gutted bundle at its name: it leaves the name
        // whole before it is taken apart, or stays whole where it cannot
        // (Windows won't move a folder while a host holds a file in it).
        const auto entries = folder->list();
        const auto leftoversGone = entries.has_value() && removeLeftovers (*folder, bundleName, *entries);
        const auto copiesGone = entries.has_value() && removeSetAsideCopies (*folder, bundleName, *entries);
        const auto bundleGone = moveAwayAndRemove (*folder, bundleName, bundleName);
        const auto flushed = folder->flush();
        return bundleGone && leftoversGone && copiesGone && flushed;
    }
}

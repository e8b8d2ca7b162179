#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel
{
    // A folder held open, and worked on only through that handle.
    //
    // The installer runs with administrator rights in folders that an ordinary
    // user may own and change while it works. A path is looked up afresh at
    // every use, so a folder on it that is renamed away and replaced by a link
    // redirects everything done below it; a handle is not redirected. So only
    // the folder opened first (a configured install folder, say) is found by
    // its path, links on it followed; below it every entry is found relative
    // to its folder's handle, and a link is never entered or followed, only
    // removed as a link.
    //
    // On Windows: NT calls relative to a folder's handle, reparse points opened
    // as themselves, deletion and renaming through handles. Elsewhere: openat
    // and its kin with O_NOFOLLOW.
    //
    // Real install folders are busy places: virus scanners and indexers open
    // fresh files for a moment, which makes Windows refuse to rename or remove
    // them or their folders. Those refusals are waited out for a while.
    //
    // Every name is one entry of the folder (see isEntryName). Failures are
    // reported, never thrown.
    class FolderHandle
    {
    public:
        // `unknown`: the lookup itself failed (a volume gone, no right to look).
        enum class Kind { none, file, folder, link, other, unknown };

       #if JUCE_WINDOWS
        using NativeName = std::wstring;
       #else
        using NativeName = std::string;
       #endif

        struct Entry
        {
            juce::String name;
            Kind kind;
            NativeName nativeName;   // as the system listed it; `name` may not say it exactly
        };

        // What a folder is opened for. Windows grants each right on its own,
        // and refuses a handle that asks for more than the folder allows: a
        // folder that may be read but not changed (a read-only share, a rule
        // that denies writing) opens for reading only. Folders opened from a
        // handle are opened for what it was.
        enum class Rights
        {
            read,     // list, look up, read files
            change    // also add, rename and remove entries
        };

        // What is done to an entry that the system may report busy.
        enum class Work { moving, removing, flushing };

        // Which of a SharedPatience's two allowances a wait for a busy entry
        // draws on. The caller decides which of its steps share one; the
        // waits of one never spend the other.
        enum class Allowance { work, undo };

        ~FolderHandle();

        // The folder at a full path, links on the path followed; null when it
        // is not a folder or cannot be opened for those rights.
        static std::unique_ptr<FolderHandle> open (const juce::File& folder, Rights rights);

        // Whether the system says that no folder stands at a full path:
        // nothing, a file, or a path through a file, below which nothing can
        // be. A path it cannot look at (a volume offline, no rights) may
        // still lead to one.
        static bool isNoFolder (const juce::File& path);

        // A child that is a real folder; null for a link, a file or nothing.
        std::unique_ptr<FolderHandle> openFolder (const juce::String& name) const;

        // A new child folder; null when anything stands at the name already.
        std::unique_ptr<FolderHandle> makeFolder (const juce::String& name) const;

        // What stands at a name, a link taken as itself. A name whose deletion
        // is pending counts as none.
        Kind kindOf (const juce::String& name) const;

        // Every entry but "." and "..", in no particular order, as the folder
        // holds them now (each call reads it afresh); none when the folder
        // cannot be read to its end (no right to read it, too many open
        // files), which is not the same as an empty folder.
        std::optional<std::vector<Entry>> list() const;

        // Writes a new file from the stream, which must give exactly `size`
        // bytes, and gives it `time` as its creation, modification and access
        // time. Fails when anything stands at the name already.
        bool writeNewFile (const juce::String& name, juce::InputStream& source, juce::int64 size, juce::Time time) const;

        // Removes what stands at the name: a file or a link as itself, a folder
        // with everything in it, however deep, with few handles open at a time.
        // A read-only mark does not stop it, but a file with a second name
        // elsewhere is never changed to get it removed. True when nothing
        // stands at the name afterwards.
        bool removeTree (const juce::String& name, Allowance allowance = Allowance::work) const;
        bool removeTree (const Entry& entry, Allowance allowance = Allowance::work) const;

        // Moves an entry to a name in `destination` (which may be this folder);
        // fails when anything stands at the new name.
        bool move (const juce::String& name, const FolderHandle& destination, const juce::String& newName,
                   Allowance allowance = Allowance::work) const;

        // The bytes of a plain file: one opened without following a link and
        // without waiting (a pipe never blocks the reader), and read only when
        // it is a regular file with no other name and at most maxSize bytes.
        std::optional<juce::MemoryBlock> readPlainFile (const juce::String& name, size_t maxSize) const;

        // A regular file opened as readPlainFile opens it, for reading through
        // the open handle (seekable, of the length it had when opened); any
        // number of names is fine. Null for a link, a pipe, a folder or a device.
        std::unique_ptr<juce::InputStream> openPlainFile (const juce::String& name) const;

        // Puts what stands at the name on disk: a file's data, or everything
        // below a folder, each folder's own names as flush() does, so that a
        // power cut after it cannot leave a file empty or half written. The
        // system writes the data back in the background meanwhile, so flushing
        // after all writes costs little.
        // False when anything in it is not a plain file or folder (a link, a
        // pipe), a folder cannot be listed, the tree is deeper than any
        // bundle, or the disk fails.
        bool flushTree (const juce::String& name) const;

        // This folder's entries on disk: on POSIX systems a name moved, made
        // or removed in it outlives a power cut. On Windows this does nothing:
        // NTFS journals names and replays them in order, so a power cut takes
        // back the last renames and removals whole, never a file's flushed
        // data; FAT and exFAT journal nothing, so there a power cut soon after
        // may lose any of the last renames and removals, in any order, or
        // leave the folder for chkdsk to mend.
        bool flush() const;

        // Puts the bytes at the name through a new file beside it, so a reader
        // sees the old content or the new. Refuses when anything but a plain
        // file, as readPlainFile takes it, stands at the name.
        bool replacePlainFile (const juce::String& name, const void* data, size_t size) const;

        // Where this folder was when it was opened; it may have moved since.
        const juce::File& location() const { return where; }

        // The rules of both systems, so that each can be tested anywhere.
        enum class System { posix, windows };

       #if JUCE_WINDOWS
        static constexpr System thisSystem = System::windows;
       #else
        static constexpr System thisSystem = System::posix;
       #endif

        // One entry of a folder, nothing that the system would take as a path
        // or a stream. POSIX: any name but "", ".", ".." and one with "/".
        // Windows: no "\", "/" or ":" either, and at most 255 UTF-16 units.
        static bool isEntryName (const juce::String& name, System system = thisSystem);

        // The access a Windows folder handle asks for: listing, looking up and
        // reading attributes; for changing also adding files and folders.
        // Renaming and removing ask for DELETE on the entry's own handle.
        static juce::uint32 windowsFolderAccess (Rights rights);

        // What a Windows entry is, from its attributes and, for a reparse
        // point, its tag. Only a name surrogate (a symbolic link, a junction, a
        // mount point) leads elsewhere; any other reparse point (a cloud
        // placeholder, a deduplicated file) is the file or folder it says.
        static Kind kindOfWindowsEntry (juce::uint32 attributes, juce::uint32 reparseTag);

        // Whether a Windows status says that someone holds an entry for a
        // moment, so that the step is worth trying again: a sharing violation
        // always; for a move also a refused access, which is how Windows
        // refuses to rename a folder while a file below it is open; for a
        // removal also a folder whose removed entries wait for their last
        // handles. A removal is refused access only where the open for
        // deleting is (a rule that denies it), and a flush where the open for
        // writing is (a read-only mark, a rule): both last.
        static bool isBusyOnWindows (juce::uint32 status, Work work);

        // Lets tests act at the moments when someone else could change the
        // tree, refuse a removal as a system would (a file that a running host
        // holds open), answer that an entry is busy (a scanner has it open)
        // instead of working on it, see what is flushed and how folders are
        // opened, and count the waiting for busy entries instead of sleeping.
        // Each but `pause` gets the path the entry was opened under.
        struct TestHooks
        {
            std::function<void (const juce::File& folder)> listed;       // entries known, none removed yet
            std::function<void (const juce::File& folder)> made;         // made, nothing written into it yet
            std::function<bool (const juce::File& entry)> refuseRemoval;
            std::function<bool (const juce::File& entry, Work)> busy;    // asked before each attempt
            std::function<void (const juce::File& entry)> flushed;
            std::function<void (const juce::File& folder, Rights)> opened;
            std::function<double (int milliseconds, Allowance)> pause;   // returns the milliseconds it took
        };

        static TestHooks testHooks;

        // How long moves, removals and flushes wait, in all, while entries are
        // busy: for one step, or for all the steps that draw on one allowance
        // while a SharedPatience lives. Only the waiting counts, not the work
        // in between. Past it, a busy entry fails its step at once.
        static juce::RelativeTime patience;

        // Makes every wait for a busy entry, while it lives, draw on one of two
        // allowances of `patience` each (see Allowance), so that all the steps
        // taken meanwhile wait at most twice `patience` in all, however many
        // entries are busy. One made while another lives shares the other's
        // allowances.
        class SharedPatience
        {
        public:
            SharedPatience();
            ~SharedPatience();

        private:
            bool outermost;

            JUCE_DECLARE_NON_COPYABLE (SharedPatience)
        };

    private:
       #if JUCE_WINDOWS
        using Native = void*;
       #else
        using Native = int;
       #endif

        enum class Outcome { done, busy, failed };
        struct Identity { juce::uint64 volume = 0, file = 0; bool operator!= (const Identity& other) const; };

        FolderHandle (Native, juce::File, Rights);

        static NativeName nativeNameOf (const juce::String& name);
        static juce::String temporaryNameFor (const juce::String& name);   // nothing stands at it yet
        static juce::String nameOf (const NativeName& name);
        static bool patiently (const juce::File& entry, Work work, Allowance allowance, const std::function<Outcome()>& attempt);
       #if JUCE_WINDOWS
        static Outcome outcomeOf (long status, Work work);
       #endif

        std::unique_ptr<FolderHandle> openChildFolder (const NativeName& name, juce::File location) const;
        Kind kindOfChild (const NativeName& name) const;
        Identity identity() const;
        std::unique_ptr<FolderHandle> folderAbove (Identity expected, juce::File location) const;
        void allowRemovalInside() const;
        Outcome removeChild (const NativeName& name) const;
        Outcome moveChild (const NativeName& name, const FolderHandle& destination, const NativeName& newName) const;
        bool removeTreeAt (const NativeName& name, Allowance allowance) const;
        bool removeChildPatiently (const NativeName& name, Allowance allowance) const;
        bool flushTreeAt (const NativeName& name, Kind kind, size_t depth) const;
        Outcome flushFile (const NativeName& name) const;
        bool flushFolder() const;
        bool isPlainFile (const juce::String& name) const;

        Native native;
        juce::File where;
        Rights rights;

        JUCE_DECLARE_NON_COPYABLE (FolderHandle)
    };
}

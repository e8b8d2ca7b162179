#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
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
    // Every name is one entry of the folder; a name with a separator, "." or
    // ".." is refused. Failures are reported, never thrown.
    class FolderHandle
    {
    public:
        enum class Kind { none, file, folder, link, other };

        struct Entry
        {
            juce::String name;
            Kind kind;
        };

        ~FolderHandle();

        // The folder at a full path, links on the path followed; null when it
        // is not a folder or cannot be opened.
        static std::unique_ptr<FolderHandle> open (const juce::File& folder);

        // A child that is a real folder; null for a link, a file or nothing.
        std::unique_ptr<FolderHandle> openFolder (const juce::String& name) const;

        // A new child folder; null when anything stands at the name already.
        std::unique_ptr<FolderHandle> makeFolder (const juce::String& name) const;

        // What stands at a name, a link taken as itself.
        Kind kindOf (const juce::String& name) const;

        // Every entry but "." and "..", in no particular order.
        std::vector<Entry> list() const;

        // Writes a new file from the stream, which must give exactly `size`
        // bytes, and gives it `time` as its creation, modification and access
        // time. Fails when anything stands at the name already.
        bool writeNewFile (const juce::String& name, juce::InputStream& source, juce::int64 size, juce::Time time) const;

        // Removes what stands at the name: a file or a link as itself, a folder
        // with everything in it. A read-only mark does not stop it, but a file
        // with a second name elsewhere is never changed to get it removed.
        // True when nothing stands at the name afterwards.
        bool removeTree (const juce::String& name) const;

        // Moves an entry to a name in `destination` (which may be this folder);
        // fails when anything stands at the new name.
        bool move (const juce::String& name, const FolderHandle& destination, const juce::String& newName) const;

        // The bytes of a plain file: one opened without following a link and
        // without waiting (a pipe never blocks the reader), and read only when
        // it is a regular file with no other name and at most maxSize bytes.
        std::optional<juce::MemoryBlock> readPlainFile (const juce::String& name, size_t maxSize) const;

        // A regular file opened as readPlainFile opens it, for reading through
        // the open handle (seekable, of the length it had when opened); any
        // number of names is fine. Null for a link, a pipe, a folder or a device.
        std::unique_ptr<juce::InputStream> openPlainFile (const juce::String& name) const;

        // Puts the bytes at the name through a new file beside it, so a reader
        // sees the old content or the new. Refuses when anything but a plain
        // file, as readPlainFile takes it, stands at the name.
        bool replacePlainFile (const juce::String& name, const void* data, size_t size) const;

        // Where this folder was when it was opened; it may have moved since.
        const juce::File& location() const { return where; }

        // Lets tests act at the moments when someone else could change the
        // tree, and refuse a removal as a system would (a file that a running
        // host holds open). Each gets the path the entry was opened under.
        struct TestHooks
        {
            std::function<void (const juce::File& folder)> listed;       // entries known, none removed yet
            std::function<void (const juce::File& folder)> made;         // made, nothing written into it yet
            std::function<bool (const juce::File& entry)> refuseRemoval;
        };

        static TestHooks testHooks;

    private:
       #if JUCE_WINDOWS
        using Native = void*;
       #else
        using Native = int;
       #endif

        FolderHandle (Native, juce::File);
        void removeEntries() const;
        void allowRemovalInside() const;
        void removeEntry (const juce::String& name) const;
        bool isPlainFile (const juce::String& name) const;

        Native native;
        juce::File where;

        JUCE_DECLARE_NON_COPYABLE (FolderHandle)
    };
}

// The folder handles on POSIX systems: openat and its kin, with O_NOFOLLOW.
#include "platform/FolderHandle.h"
#include "platform/HandleInputStream.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravel
{
    namespace
    {
        FolderHandle::Kind kindOfMode (mode_t mode)
        {
            return S_ISLNK (mode) ? FolderHandle::Kind::link
                 : S_ISDIR (mode) ? FolderHandle::Kind::folder
                 : S_ISREG (mode) ? FolderHandle::Kind::file
                                  : FolderHandle::Kind::other;
        }

        bool writeAll (int fd, const void* data, size_t size)
        {
            for (auto* p = static_cast<const char*> (data); size > 0;)
            {
                const auto written = ::write (fd, p, size);

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                    return false;

                p += written;
                size -= (size_t) written;
            }

            return true;
        }

        constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

        // A file opened to be read or flushed: never through a link, and a pipe
        // or a device in its place opens without waiting, to be turned away.
        constexpr int plainFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    }

    // Names are bytes here, and need not be UTF-8: the native name of a
    // listed entry is what reaches it again.
    FolderHandle::NativeName FolderHandle::nativeNameOf (const juce::String& name)
    {
        return name.toStdString();
    }

    juce::String FolderHandle::nameOf (const NativeName& name)
    {
        if (juce::CharPointer_UTF8::isValidString (name.data(), (int) name.size()))
            return juce::String::fromUTF8 (name.data(), (int) name.size());

        // Only to be shown: each byte of no character stands as a replacement mark.
        juce::String shown;

        for (const auto byte : name)
            shown += (unsigned char) byte < 0x80 ? (juce::juce_wchar) byte : (juce::juce_wchar) 0xFFFD;

        return shown;
    }

    FolderHandle::~FolderHandle()
    {
        ::close (native);
    }

    // A descriptor of a folder carries no rights of its own here: each call
    // is checked against the folder's permissions when it is made.
    std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder, Rights granted)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (fd, folder, granted)) : nullptr;
    }

    bool FolderHandle::isNoFolder (const juce::File& path)
    {
        struct stat info {};

        if (::stat (path.getFullPathName().toRawUTF8(), &info) == 0)
            return ! S_ISDIR (info.st_mode);

        return errno == ENOENT || errno == ENOTDIR;
    }

    std::unique_ptr<FolderHandle> FolderHandle::openChildFolder (const NativeName& name, juce::File location) const
    {
        const auto fd = ::openat (native, name.c_str(), folderFlags);
        return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (fd, std::move (location), rights)) : nullptr;
    }

    std::unique_ptr<FolderHandle> FolderHandle::makeFolder (const juce::String& name) const
    {
        if (! isEntryName (name) || ::mkdirat (native, name.toRawUTF8(), 0777) != 0)
            return {};

        // Whatever is swapped in between these two calls, a link is not opened.
        auto folder = openFolder (name);

        if (folder != nullptr && testHooks.made)
            testHooks.made (folder->where);

        return folder;
    }

    FolderHandle::Kind FolderHandle::kindOfChild (const NativeName& name) const
    {
        struct stat info {};

        if (::fstatat (native, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Kind::none : Kind::unknown;

        return kindOfMode (info.st_mode);
    }

    std::optional<std::vector<FolderHandle::Entry>> FolderHandle::list() const
    {
        // A listing of its own, so that this handle's position is never shared.
        const auto fd = ::openat (native, ".", folderFlags);
        auto* dir = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (dir == nullptr)
        {
            if (fd >= 0)
                ::close (fd);

            return {};
        }

        std::vector<Entry> entries;

        // readdir tells its end from a failure only through errno.
        for (errno = 0; const auto* entry = ::readdir (dir); errno = 0)
        {
            NativeName name (entry->d_name);

            if (name != "." && name != "..")
            {
                const auto kind = kindOfChild (name);
                entries.push_back ({ nameOf (name), kind, std::move (name) });
            }
        }

        const auto complete = errno == 0;
        ::closedir (dir);
        return complete ? std::optional (std::move (entries)) : std::nullopt;
    }

    FolderHandle::Identity FolderHandle::identity() const
    {
        struct stat info {};
        return ::fstat (native, &info) == 0 ? Identity { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino } : Identity {};
    }

    std::unique_ptr<FolderHandle> FolderHandle::folderAbove (Identity expected, juce::File location) const
    {
        // ".." leads to wherever this folder stands now; only the folder it
        // was found in will do.
        const auto fd = ::openat (native, "..", folderFlags);

        if (fd < 0)
            return {};

        std::unique_ptr<FolderHandle> folder (new FolderHandle (fd, std::move (location), rights));
        return folder->identity() != expected ? nullptr : std::move (folder);
    }

    bool FolderHandle::writeNewFile (const juce::String& name, juce::InputStream& source, juce::int64 size, juce::Time time) const
    {
        if (! isEntryName (name))
            return false;

        const auto fd = ::openat (native, name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        char buffer[65536];
        juce::int64 total = 0;
        bool written = true;

        for (int got; written && (got = source.read (buffer, (int) sizeof (buffer))) > 0;)
        {
            written = writeAll (fd, buffer, (size_t) got);
            total += got;
        }

        const auto ms = time.toMilliseconds();
        const timespec times[2] { { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 },
                                  { (time_t) (ms / 1000), (long) (ms % 1000) * 1000000 } };
        written = written && total == size && ::futimens (fd, times) == 0;
        return ::close (fd) == 0 && written;
    }

    // A file opened for reading is flushed all the same: fsync writes back
    // what anyone wrote to it.
    FolderHandle::Outcome FolderHandle::flushFile (const NativeName& name) const
    {
        const auto fd = ::openat (native, name.c_str(), plainFileFlags);

        if (fd < 0)
            return Outcome::failed;

        struct stat info {};
        const auto flushed = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::fsync (fd) == 0;
        ::close (fd);
        return flushed ? Outcome::done : Outcome::failed;
    }

    bool FolderHandle::flushFolder() const
    {
        return ::fsync (native) == 0;
    }

    void FolderHandle::allowRemovalInside() const
    {
        // Removing an entry takes write permission on its folder, not on the
        // entry, so no file's mode is changed; a read-only folder gets only
        // its owner's write permission, through its own descriptor.
        struct stat info {};

        if (::fstat (native, &info) == 0 && (info.st_mode & S_IWUSR) == 0)
            ::fchmod (native, (info.st_mode & 07777) | S_IWUSR);
    }

    // Unix removes and renames entries that others hold open at once, so
    // nothing here is ever busy.
    FolderHandle::Outcome FolderHandle::removeChild (const NativeName& name) const
    {
        if (::unlinkat (native, name.c_str(), 0) == 0 || errno == ENOENT)
            return Outcome::done;

        if ((errno == EISDIR || errno == EPERM) && (::unlinkat (native, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT))
            return Outcome::done;

        return Outcome::failed;
    }

    FolderHandle::Outcome FolderHandle::moveChild (const NativeName& name, const FolderHandle& destination, const NativeName& newName) const
    {
        return ::renameat2 (native, name.c_str(), destination.native, newName.c_str(), RENAME_NOREPLACE) == 0 ? Outcome::done
                                                                                                               : Outcome::failed;
    }

    bool FolderHandle::isPlainFile (const juce::String& name) const
    {
        struct stat info {};
        return isEntryName (name) && ::fstatat (native, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG (info.st_mode) && info.st_nlink == 1;
    }

    std::optional<juce::MemoryBlock> FolderHandle::readPlainFile (const juce::String& name, size_t maxSize) const
    {
        if (! isEntryName (name))
            return {};

        const auto fd = ::openat (native, name.toRawUTF8(), plainFileFlags);

        if (fd < 0)
            return {};

        struct stat info {};
        std::optional<juce::MemoryBlock> bytes;

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_nlink == 1 && (size_t) info.st_size <= maxSize)
        {
            // One byte more than allowed tells a file that grew since.
            juce::MemoryBlock block (maxSize + 1);
            size_t total = 0;

            ssize_t got = 0;

            while (total <= maxSize
                   && ((got = ::read (fd, static_cast<char*> (block.getData()) + total, maxSize + 1 - total)) > 0
                       || (got < 0 && errno == EINTR)))
                total += (size_t) juce::jmax ((ssize_t) 0, got);

            if (got == 0 && total <= maxSize)
            {
                block.setSize (total);
                bytes = std::move (block);
            }
        }

        ::close (fd);
        return bytes;
    }

    std::unique_ptr<juce::InputStream> FolderHandle::openPlainFile (const juce::String& name) const
    {
        const auto fd = isEntryName (name)
                       ? ::openat (native, name.toRawUTF8(), plainFileFlags) : -1;
        struct stat info {};

        if (fd >= 0 && ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
            return std::make_unique<HandleInputStream> (fd);

        if (fd >= 0)
            ::close (fd);

        return {};
    }

    bool FolderHandle::replacePlainFile (const juce::String& name, const void* data, size_t size) const
    {
        if (! isEntryName (name) || (kindOf (name) != Kind::none && ! isPlainFile (name)))
            return false;

        const auto temporary = temporaryNameFor (name);
        const auto fd = ::openat (native, temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
            return false;

        // On disk before it takes the old file's place, so a power cut leaves
        // the old file or the new one, never an empty one.
        const auto written = writeAll (fd, data, size) && ::fsync (fd) == 0;

        if (::close (fd) == 0 && written
            && ::renameat (native, temporary.toRawUTF8(), native, name.toRawUTF8()) == 0)
            return true;

        ::unlinkat (native, temporary.toRawUTF8(), 0);
        return false;
    }
}

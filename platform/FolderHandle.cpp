#include "platform/FolderHandle.h"
#include "platform/HandleInputStream.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <stdio.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace dravel
{
    FolderHandle::TestHooks FolderHandle::testHooks;

    FolderHandle::FolderHandle (Native handle, juce::File location) : native (handle), where (std::move (location)) {}

    namespace
    {
        // One entry of a folder, nothing that a system would take as a path.
        bool isEntryName (const juce::String& name)
        {
            return name.isNotEmpty() && name != "." && name != ".."
                && ! name.containsAnyOf ("/\\") && ! name.containsChar (':');
        }

        // A name nothing stands at yet, for a file written and then moved into place.
        juce::String newTemporaryName (const juce::String& name)
        {
            return "." + name + ".new" + juce::String::toHexString (juce::Random().nextInt64());
        }
    }

    bool FolderHandle::removeTree (const juce::String& name) const
    {
        if (! isEntryName (name))
            return false;

        // What stands at the name may change between any two of these steps;
        // each works on what is there at that moment and follows nothing.
        if (kindOf (name) == Kind::folder)
            if (auto folder = openFolder (name))
                folder->removeEntries();

        if (kindOf (name) == Kind::none)
            return true;

        if (testHooks.refuseRemoval && testHooks.refuseRemoval (where.getChildFile (name)))
            return false;

        removeEntry (name);
        return kindOf (name) == Kind::none;
    }

    void FolderHandle::removeEntries() const
    {
        allowRemovalInside();
        const auto entries = list();

        if (testHooks.listed)
            testHooks.listed (where);

        // What counts is whether the folder's own name goes afterwards.
        for (const auto& entry : entries)
            removeTree (entry.name);
    }

#if ! JUCE_WINDOWS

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
    }

    FolderHandle::~FolderHandle()
    {
        ::close (native);
    }

    std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (fd, folder)) : nullptr;
    }

    std::unique_ptr<FolderHandle> FolderHandle::openFolder (const juce::String& name) const
    {
        if (! isEntryName (name))
            return {};

        const auto fd = ::openat (native, name.toRawUTF8(), folderFlags);
        return fd >= 0 ? std::unique_ptr<FolderHandle> (new FolderHandle (fd, where.getChildFile (name))) : nullptr;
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

    FolderHandle::Kind FolderHandle::kindOf (const juce::String& name) const
    {
        struct stat info {};

        if (! isEntryName (name))
            return Kind::other;

        if (::fstatat (native, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Kind::none : Kind::other;

        return kindOfMode (info.st_mode);
    }

    std::vector<FolderHandle::Entry> FolderHandle::list() const
    {
        std::vector<Entry> entries;

        // A listing of its own, so that this handle's position is never shared.
        const auto fd = ::openat (native, ".", folderFlags);
        auto* dir = fd >= 0 ? ::fdopendir (fd) : nullptr;

        if (dir == nullptr)
        {
            if (fd >= 0)
                ::close (fd);

            return entries;
        }

        while (const auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);

            if (name != "." && name != "..")
                entries.push_back ({ name, kindOf (name) });
        }

        ::closedir (dir);
        return entries;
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

    void FolderHandle::allowRemovalInside() const
    {
        // Removing an entry takes write permission on its folder, not on the
        // entry, so no file's mode is changed; a read-only folder gets only
        // its owner's write permission, through its own descriptor.
        struct stat info {};

        if (::fstat (native, &info) == 0 && (info.st_mode & S_IWUSR) == 0)
            ::fchmod (native, (info.st_mode & 07777) | S_IWUSR);
    }

    void FolderHandle::removeEntry (const juce::String& name) const
    {
        if (::unlinkat (native, name.toRawUTF8(), 0) != 0 && (errno == EISDIR || errno == EPERM))
            ::unlinkat (native, name.toRawUTF8(), AT_REMOVEDIR);
    }

    bool FolderHandle::move (const juce::String& name, const FolderHandle& destination, const juce::String& newName) const
    {
        return isEntryName (name) && isEntryName (newName)
            && ::renameat2 (native, name.toRawUTF8(), destination.native, newName.toRawUTF8(), RENAME_NOREPLACE) == 0;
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

        const auto fd = ::openat (native, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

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
                       ? ::openat (native, name.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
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

        const auto temporary = newTemporaryName (name);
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

#else // JUCE_WINDOWS

    // The NT calls and records used here, as Microsoft documents them. Each
    // name is opened relative to its folder's handle (RootDirectory) with
    // FILE_OPEN_REPARSE_POINT, so a reparse point (a link or a junction) is
    // opened as itself and never entered; deleting and renaming go through a
    // handle, never through a path.
    namespace nt
    {
        using Status = LONG;

        struct Name { USHORT length, maximumLength; PWSTR buffer; };

        struct ObjectAttributes
        {
            ULONG length;
            HANDLE rootDirectory;
            Name* objectName;
            ULONG attributes;
            PVOID securityDescriptor, securityQualityOfService;
        };

        struct IoStatus { union { Status status; PVOID pointer; }; ULONG_PTR information; };

        struct BasicInformation { LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime; ULONG fileAttributes; };
        struct StandardInformation { LARGE_INTEGER allocationSize, endOfFile; ULONG numberOfLinks; BOOLEAN deletePending, directory; };
        struct DispositionInformation { BOOLEAN deleteFile; };
        struct DispositionInformationEx { ULONG flags; };

        struct RenameInformation
        {
            BOOLEAN replaceIfExists;
            HANDLE rootDirectory;
            ULONG fileNameLength;
            WCHAR fileName[1];
        };

        struct DirectoryInformation
        {
            ULONG nextEntryOffset, fileIndex;
            LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
            ULONG fileAttributes, fileNameLength;
            WCHAR fileName[1];
        };

        enum InformationClass
        {
            directoryInformation = 1,
            basicInformation = 4,
            standardInformation = 5,
            renameInformation = 10,
            dispositionInformation = 13,
            dispositionInformationEx = 64
        };

        constexpr ULONG open = 1, create = 2;                        // create dispositions
        constexpr ULONG directoryFile = 0x1, synchronousIo = 0x20, nonDirectoryFile = 0x40,
                        openReparsePoint = 0x200000;                 // create options
        constexpr ULONG caseInsensitive = 0x40;                      // object attributes
        constexpr ULONG deleteFlag = 0x1, posixSemantics = 0x2, ignoreReadOnly = 0x10;

        constexpr Status nameNotFound = (Status) 0xC0000034, pathNotFound = (Status) 0xC000003A,
                         noMoreFiles = (Status) 0x80000006;

        using CreateFile = Status (NTAPI*) (HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatus*, LARGE_INTEGER*,
                                            ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
        using QueryDirectoryFile = Status (NTAPI*) (HANDLE, HANDLE, PVOID, PVOID, IoStatus*, PVOID, ULONG,
                                                    InformationClass, BOOLEAN, Name*, BOOLEAN);
        using SetInformationFile = Status (NTAPI*) (HANDLE, IoStatus*, PVOID, ULONG, InformationClass);
        using QueryInformationFile = Status (NTAPI*) (HANDLE, IoStatus*, PVOID, ULONG, InformationClass);

        template <typename Function>
        Function find (const char* name)
        {
            return reinterpret_cast<Function> (reinterpret_cast<void*> (::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), name)));
        }

        const auto createFile = find<CreateFile> ("NtCreateFile");
        const auto queryDirectoryFile = find<QueryDirectoryFile> ("NtQueryDirectoryFile");
        const auto setInformationFile = find<SetInformationFile> ("NtSetInformationFile");
        const auto queryInformationFile = find<QueryInformationFile> ("NtQueryInformationFile");

        bool succeeded (Status status) { return status >= 0; }

        constexpr ACCESS_MASK folderAccess = FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_TRAVERSE
                                             | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

        // Opens `name` relative to `folder`; the handle is null on failure.
        Status openRelative (HANDLE folder, const juce::String& name, ACCESS_MASK access, ULONG disposition,
                             ULONG options, ULONG share, HANDLE& handle)
        {
            auto wide = name.toWideCharPointer();
            const auto bytes = (USHORT) (wcslen (wide) * sizeof (WCHAR));
            Name objectName { bytes, bytes, const_cast<PWSTR> (wide) };
            ObjectAttributes attributes { sizeof (ObjectAttributes), folder, &objectName, caseInsensitive, nullptr, nullptr };
            IoStatus io {};
            handle = nullptr;

            const auto status = createFile (&handle, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                            disposition, options | openReparsePoint | synchronousIo, nullptr, 0);
            if (! succeeded (status))
                handle = nullptr;

            return status;
        }

        template <typename Record>
        bool query (HANDLE handle, InformationClass kind, Record& record)
        {
            IoStatus io {};
            return succeeded (queryInformationFile (handle, &io, &record, sizeof (record), kind));
        }

        template <typename Record>
        Status set (HANDLE handle, InformationClass kind, Record& record, ULONG size = sizeof (Record))
        {
            IoStatus io {};
            return setInformationFile (handle, &io, &record, size, kind);
        }

        FolderHandle::Kind kindOfAttributes (ULONG attributes)
        {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FolderHandle::Kind::link
                 : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0     ? FolderHandle::Kind::folder
                                                                    : FolderHandle::Kind::file;
        }

        // Renames the entry open as `handle` to `name` in `folder`.
        bool rename (HANDLE handle, HANDLE folder, const juce::String& name, bool replace)
        {
            auto wide = name.toWideCharPointer();
            const auto bytes = (ULONG) (wcslen (wide) * sizeof (WCHAR));
            juce::HeapBlock<char> block (sizeof (RenameInformation) + bytes, true);
            auto* info = reinterpret_cast<RenameInformation*> (block.get());
            info->replaceIfExists = replace ? TRUE : FALSE;
            info->rootDirectory = folder;
            info->fileNameLength = bytes;
            memcpy (info->fileName, wide, bytes);
            return succeeded (set (handle, renameInformation, *info, (ULONG) (sizeof (RenameInformation) + bytes)));
        }

        // Marks the entry open as `handle` for deletion. Where the system can
        // ignore a read-only mark it does; elsewhere the mark is cleared
        // first, but never on a file with a second name, whose mark belongs
        // to that name as well.
        bool markForDeletion (HANDLE handle)
        {
            DispositionInformationEx ex { deleteFlag | posixSemantics | ignoreReadOnly };

            if (succeeded (set (handle, dispositionInformationEx, ex)))
                return true;

            BasicInformation basic {};
            StandardInformation standard {};

            if (! query (handle, basicInformation, basic) || ! query (handle, standardInformation, standard))
                return false;

            if ((basic.fileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
            {
                if (standard.numberOfLinks > 1)
                    return false;

                BasicInformation cleared {};   // zero times: left as they are
                cleared.fileAttributes = basic.fileAttributes & ~(ULONG) FILE_ATTRIBUTE_READONLY;

                if (cleared.fileAttributes == 0)
                    cleared.fileAttributes = FILE_ATTRIBUTE_NORMAL;

                if (! succeeded (set (handle, basicInformation, cleared)))
                    return false;
            }

            DispositionInformation disposition { TRUE };
            return succeeded (set (handle, dispositionInformation, disposition));
        }

        FILETIME fileTimeOf (juce::Time time)
        {
            const auto ticks = (ULONGLONG) (time.toMilliseconds() * 10000 + 116444736000000000LL);
            return { (DWORD) ticks, (DWORD) (ticks >> 32) };
        }

        bool writeAll (HANDLE handle, const void* data, size_t size)
        {
            for (auto* p = static_cast<const char*> (data); size > 0;)
            {
                DWORD written = 0;
                const auto chunk = (DWORD) juce::jmin (size, (size_t) 1 << 20);

                if (! ::WriteFile (handle, p, chunk, &written, nullptr) || written == 0)
                    return false;

                p += written;
                size -= written;
            }

            return true;
        }
    }

    FolderHandle::~FolderHandle()
    {
        ::CloseHandle (native);
    }

    std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder)
    {
        const auto handle = ::CreateFileW (folder.getFullPathName().toWideCharPointer(), nt::folderAccess, nt::shareAll,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return {};

        BY_HANDLE_FILE_INFORMATION info {};

        if (! ::GetFileInformationByHandle (handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            ::CloseHandle (handle);
            return {};
        }

        return std::unique_ptr<FolderHandle> (new FolderHandle (handle, folder));
    }

    std::unique_ptr<FolderHandle> FolderHandle::openFolder (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, name, nt::folderAccess, nt::open, nt::directoryFile, nt::shareAll, handle)))
            return {};

        // A junction is a folder too, but one that leads elsewhere.
        nt::BasicInformation basic {};

        if (! nt::query (handle, nt::basicInformation, basic) || nt::kindOfAttributes (basic.fileAttributes) != Kind::folder)
        {
            ::CloseHandle (handle);
            return {};
        }

        return std::unique_ptr<FolderHandle> (new FolderHandle (handle, where.getChildFile (name)));
    }

    std::unique_ptr<FolderHandle> FolderHandle::makeFolder (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, name, nt::folderAccess, nt::create, nt::directoryFile, nt::shareAll, handle)))
            return {};

        std::unique_ptr<FolderHandle> folder (new FolderHandle (handle, where.getChildFile (name)));

        if (testHooks.made)
            testHooks.made (folder->where);

        return folder;
    }

    FolderHandle::Kind FolderHandle::kindOf (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name))
            return Kind::other;

        const auto status = nt::openRelative (native, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open, 0, nt::shareAll, handle);

        if (! nt::succeeded (status))
            return status == nt::nameNotFound || status == nt::pathNotFound ? Kind::none : Kind::other;

        nt::BasicInformation basic {};
        const auto kind = nt::query (handle, nt::basicInformation, basic) ? nt::kindOfAttributes (basic.fileAttributes) : Kind::other;
        ::CloseHandle (handle);
        return kind;
    }

    std::vector<FolderHandle::Entry> FolderHandle::list() const
    {
        std::vector<Entry> entries;
        juce::HeapBlock<char> buffer (65536, true);

        for (BOOLEAN restart = TRUE;; restart = FALSE)
        {
            nt::IoStatus io {};
            const auto status = nt::queryDirectoryFile (native, nullptr, nullptr, nullptr, &io, buffer.get(), 65536,
                                                        nt::directoryInformation, FALSE, nullptr, restart);
            if (status == nt::noMoreFiles || ! nt::succeeded (status))
                break;

            for (auto* p = buffer.get();;)
            {
                const auto* info = reinterpret_cast<const nt::DirectoryInformation*> (p);
                const juce::String name (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info->fileName)),
                                         juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info->fileName + info->fileNameLength / sizeof (WCHAR))));

                if (name != "." && name != "..")
                    entries.push_back ({ name, nt::kindOfAttributes (info->fileAttributes) });

                if (info->nextEntryOffset == 0)
                    break;

                p += info->nextEntryOffset;
            }
        }

        return entries;
    }

    bool FolderHandle::writeNewFile (const juce::String& name, juce::InputStream& source, juce::int64 size, juce::Time time) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, name, GENERIC_WRITE | SYNCHRONIZE, nt::create, nt::nonDirectoryFile,
                                                  FILE_SHARE_READ, handle)))
            return false;

        juce::HeapBlock<char> buffer (65536);
        juce::int64 total = 0;
        bool written = true;

        for (int got; written && (got = source.read (buffer.get(), 65536)) > 0;)
        {
            written = nt::writeAll (handle, buffer.get(), (size_t) got);
            total += got;
        }

        const auto fileTime = nt::fileTimeOf (time);
        written = written && total == size && ::SetFileTime (handle, &fileTime, &fileTime, &fileTime);
        return ::CloseHandle (handle) && written;
    }

    void FolderHandle::allowRemovalInside() const
    {
        // Windows asks for the right to delete the entry itself, not its folder.
    }

    void FolderHandle::removeEntry (const juce::String& name) const
    {
        HANDLE handle;

        if (nt::succeeded (nt::openRelative (native, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                             nt::open, 0, nt::shareAll, handle)))
        {
            nt::markForDeletion (handle);
            ::CloseHandle (handle);
        }
    }

    bool FolderHandle::move (const juce::String& name, const FolderHandle& destination, const juce::String& newName) const
    {
        HANDLE handle;

        if (! isEntryName (name) || ! isEntryName (newName)
            || ! nt::succeeded (nt::openRelative (native, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open, 0, nt::shareAll, handle)))
            return false;

        const auto moved = nt::rename (handle, destination.native, newName, false);
        ::CloseHandle (handle);
        return moved;
    }

    bool FolderHandle::isPlainFile (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open, nt::nonDirectoryFile, nt::shareAll, handle)))
            return false;

        nt::BasicInformation basic {};
        nt::StandardInformation standard {};
        const auto plain = nt::query (handle, nt::basicInformation, basic) && nt::query (handle, nt::standardInformation, standard)
                        && nt::kindOfAttributes (basic.fileAttributes) == Kind::file && standard.numberOfLinks == 1;
        ::CloseHandle (handle);
        return plain;
    }

    std::optional<juce::MemoryBlock> FolderHandle::readPlainFile (const juce::String& name, size_t maxSize) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open,
                                                  nt::nonDirectoryFile, nt::shareAll, handle)))
            return {};

        nt::BasicInformation basic {};
        nt::StandardInformation standard {};
        std::optional<juce::MemoryBlock> bytes;

        if (nt::query (handle, nt::basicInformation, basic) && nt::query (handle, nt::standardInformation, standard)
            && nt::kindOfAttributes (basic.fileAttributes) == Kind::file && standard.numberOfLinks == 1
            && (ULONGLONG) standard.endOfFile.QuadPart <= maxSize)
        {
            // One byte more than allowed tells a file that grew since.
            juce::MemoryBlock block (maxSize + 1);
            size_t total = 0;

            DWORD got = 0;
            BOOL read = TRUE;

            while (total <= maxSize
                   && (read = ::ReadFile (handle, static_cast<char*> (block.getData()) + total, (DWORD) (maxSize + 1 - total), &got, nullptr))
                   && got > 0)
                total += got;

            if (read && got == 0 && total <= maxSize)
            {
                block.setSize (total);
                bytes = std::move (block);
            }
        }

        ::CloseHandle (handle);
        return bytes;
    }

    std::unique_ptr<juce::InputStream> FolderHandle::openPlainFile (const juce::String& name) const
    {
        HANDLE handle = nullptr;
        nt::BasicInformation basic {};

        if (isEntryName (name)
            && nt::succeeded (nt::openRelative (native, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open,
                                                nt::nonDirectoryFile, nt::shareAll, handle))
            && nt::query (handle, nt::basicInformation, basic) && nt::kindOfAttributes (basic.fileAttributes) == Kind::file)
            return std::make_unique<HandleInputStream> (handle);

        if (handle != nullptr)
            ::CloseHandle (handle);

        return {};
    }

    bool FolderHandle::replacePlainFile (const juce::String& name, const void* data, size_t size) const
    {
        HANDLE handle;

        if (! isEntryName (name) || (kindOf (name) != Kind::none && ! isPlainFile (name))
            || ! nt::succeeded (nt::openRelative (native, newTemporaryName (name), GENERIC_WRITE | DELETE | SYNCHRONIZE, nt::create,
                                                  nt::nonDirectoryFile, 0, handle)))
            return false;

        // On disk before it takes the old file's place, so a power cut leaves
        // the old file or the new one, never an empty one.
        const auto replaced = nt::writeAll (handle, data, size) && ::FlushFileBuffers (handle)
                           && nt::rename (handle, native, name, true);

        if (! replaced)
            nt::markForDeletion (handle);

        ::CloseHandle (handle);
        return replaced;
    }

#endif
}

// The folder handles on Windows: NT calls relative to a folder's handle.
#include "platform/FolderHandle.h"
#include "platform/HandleInputStream.h"

#include <windows.h>

namespace dravel
{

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
        struct InternalInformation { LARGE_INTEGER indexNumber; };
        struct AttributeTagInformation { ULONG fileAttributes, reparseTag; };
        struct DispositionInformation { BOOLEAN deleteFile; };
        struct DispositionInformationEx { ULONG flags; };

        struct RenameInformation
        {
            BOOLEAN replaceIfExists;
            HANDLE rootDirectory;
            ULONG fileNameLength;
            WCHAR fileName[1];
        };

        // For a reparse point, eaSize holds its tag.
        struct FullDirectoryInformation
        {
            ULONG nextEntryOffset, fileIndex;
            LARGE_INTEGER creationTime, lastAccessTime, lastWriteTime, changeTime, endOfFile, allocationSize;
            ULONG fileAttributes, fileNameLength, eaSize;
            WCHAR fileName[1];
        };

        enum InformationClass
        {
            fullDirectoryInformation = 2,
            basicInformation = 4,
            standardInformation = 5,
            internalInformation = 6,
            renameInformation = 10,
            dispositionInformation = 13,
            attributeTagInformation = 35,
            dispositionInformationEx = 64
        };

        constexpr ULONG open = 1, create = 2;                        // create dispositions
        constexpr ULONG directoryFile = 0x1, synchronousIo = 0x20, nonDirectoryFile = 0x40,
                        openByFileId = 0x2000, openReparsePoint = 0x200000;   // create options
        constexpr ULONG caseInsensitive = 0x40;                      // object attributes
        constexpr ULONG deleteFlag = 0x1, posixSemantics = 0x2, ignoreReadOnly = 0x10;

        constexpr Status noMoreFiles = (Status) 0x80000006,
                         notImplemented = (Status) 0xC0000002, invalidInfoClass = (Status) 0xC0000003,
                         invalidParameter = (Status) 0xC000000D, noSuchFile = (Status) 0xC000000F,
                         invalidDeviceRequest = (Status) 0xC0000010, nameInvalid = (Status) 0xC0000033,
                         nameNotFound = (Status) 0xC0000034, pathNotFound = (Status) 0xC000003A,
                         deletePending = (Status) 0xC0000056, notSupported = (Status) 0xC00000BB, cannotDelete = (Status) 0xC0000121;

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

        // Nothing stands at the name any more, or nothing will once the last
        // handle on it closes.
        bool isGone (Status status) { return status == nameNotFound || status == pathNotFound || status == deletePending; }

        // What a system or a volume answers when it lacks a newer call.
        bool isUnsupported (Status status)
        {
            return status == invalidParameter || status == notSupported || status == invalidInfoClass
                || status == notImplemented || status == invalidDeviceRequest;
        }

        constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

        // What reading a file's bytes asks for, and no more.
        constexpr ACCESS_MASK readData = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

        // Opens `name` relative to `folder` (an empty name: `folder` itself
        // again); the handle is null on failure.
        Status openRelative (HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                             ULONG options, ULONG share, HANDLE& handle)
        {
            handle = nullptr;

            if (name.size() > 0x7FFF)
                return nameInvalid;

            const auto bytes = (USHORT) (name.size() * sizeof (WCHAR));
            Name objectName { bytes, bytes, const_cast<PWSTR> (name.c_str()) };
            ObjectAttributes attributes { sizeof (ObjectAttributes), folder, &objectName, caseInsensitive, nullptr, nullptr };
            IoStatus io {};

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

        FolderHandle::Kind kindOfHandle (HANDLE handle)
        {
            AttributeTagInformation tag {};
            return query (handle, attributeTagInformation, tag) ? FolderHandle::kindOfWindowsEntry (tag.fileAttributes, tag.reparseTag)
                                                                : FolderHandle::Kind::unknown;
        }

        // Renames the entry open as `handle` to `name` in `folder`.
        Status rename (HANDLE handle, HANDLE folder, const std::wstring& name, bool replace)
        {
            const auto bytes = (ULONG) (name.size() * sizeof (WCHAR));
            juce::HeapBlock<char> block (sizeof (RenameInformation) + bytes, true);
            auto* info = reinterpret_cast<RenameInformation*> (block.get());
            info->replaceIfExists = replace ? TRUE : FALSE;
            info->rootDirectory = folder;
            info->fileNameLength = bytes;
            memcpy (info->fileName, name.c_str(), bytes);
            return set (handle, renameInformation, *info, (ULONG) (sizeof (RenameInformation) + bytes));
        }

        // Marks the entry open as `handle` (with DELETE and FILE_READ_ATTRIBUTES)
        // for deletion. Where the system can ignore a read-only mark it does.
        // Only where it lacks that call is the mark cleared first: never on a
        // file with a second name, whose mark belongs to that name as well,
        // and put back when the file stays all the same (a running host has
        // it loaded, say). Any other refusal is passed on as it came.
        Status markForDeletion (HANDLE handle)
        {
            DispositionInformationEx ex { deleteFlag | posixSemantics | ignoreReadOnly };
            const auto status = set (handle, dispositionInformationEx, ex);

            if (! isUnsupported (status))
                return status;

            DispositionInformation disposition { TRUE };
            BasicInformation basic {};
            StandardInformation standard {};

            if (! query (handle, basicInformation, basic) || ! query (handle, standardInformation, standard))
                return cannotDelete;

            if ((basic.fileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
                return set (handle, dispositionInformation, disposition);

            if (standard.numberOfLinks > 1)
                return cannotDelete;

            // Only this path changes attributes, so only it asks for the right to.
            HANDLE writer;

            if (! succeeded (openRelative (handle, {}, FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, open, 0, shareAll, writer)))
                return cannotDelete;

            BasicInformation cleared {};   // zero times: left as they are
            cleared.fileAttributes = basic.fileAttributes & ~(ULONG) FILE_ATTRIBUTE_READONLY;

            if (cleared.fileAttributes == 0)
                cleared.fileAttributes = FILE_ATTRIBUTE_NORMAL;

            auto result = set (writer, basicInformation, cleared);

            if (succeeded (result))
            {
                result = set (handle, dispositionInformation, disposition);

                if (! succeeded (result))
                {
                    BasicInformation restored {};
                    restored.fileAttributes = basic.fileAttributes;
                    set (writer, basicInformation, restored);
                }
            }

            ::CloseHandle (writer);
            return result;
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

    FolderHandle::Outcome FolderHandle::outcomeOf (long status, Work work)
    {
        if (nt::succeeded (status))
            return Outcome::done;

        return isBusyOnWindows ((juce::uint32) status, work) ? Outcome::busy : Outcome::failed;
    }

    FolderHandle::NativeName FolderHandle::nativeNameOf (const juce::String& name)
    {
        return name.toWideCharPointer();
    }

    // Names are UTF-16 here, and need not be well formed: the native name of
    // a listed entry is what reaches it again.
    juce::String FolderHandle::nameOf (const NativeName& name)
    {
        using Unit = juce::CharPointer_UTF16::CharType;
        const auto* units = reinterpret_cast<const Unit*> (name.c_str());
        return juce::String (juce::CharPointer_UTF16 (units), juce::CharPointer_UTF16 (units + name.size()));
    }

    FolderHandle::~FolderHandle()
    {
        ::CloseHandle (native);
    }

    std::unique_ptr<FolderHandle> FolderHandle::open (const juce::File& folder, Rights granted)
    {
        const auto handle = ::CreateFileW (folder.getFullPathName().toWideCharPointer(), windowsFolderAccess (granted), nt::shareAll,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return {};

        BY_HANDLE_FILE_INFORMATION info {};

        if (! ::GetFileInformationByHandle (handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        {
            ::CloseHandle (handle);
            return {};
        }

        return std::unique_ptr<FolderHandle> (new FolderHandle (handle, folder, granted));
    }

    bool FolderHandle::isNoFolder (const juce::File& path)
    {
        const auto attributes = ::GetFileAttributesW (path.getFullPathName().toWideCharPointer());

        if (attributes != INVALID_FILE_ATTRIBUTES)
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;

        const auto error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

    std::unique_ptr<FolderHandle> FolderHandle::openChildFolder (const NativeName& name, juce::File location) const
    {
        HANDLE handle;

        if (! nt::succeeded (nt::openRelative (native, name, windowsFolderAccess (rights), nt::open, nt::directoryFile, nt::shareAll, handle)))
            return {};

        // A junction is a folder too, but one that leads elsewhere.
        if (nt::kindOfHandle (handle) != Kind::folder)
        {
            ::CloseHandle (handle);
            return {};
        }

        return std::unique_ptr<FolderHandle> (new FolderHandle (handle, std::move (location), rights));
    }

    std::unique_ptr<FolderHandle> FolderHandle::makeFolder (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, nativeNameOf (name), windowsFolderAccess (Rights::change), nt::create,
                                                  nt::directoryFile, nt::shareAll, handle)))
            return {};

        std::unique_ptr<FolderHandle> folder (new FolderHandle (handle, where.getChildFile (name), Rights::change));

        if (testHooks.made)
            testHooks.made (folder->where);

        return folder;
    }

    FolderHandle::Kind FolderHandle::kindOfChild (const NativeName& name) const
    {
        HANDLE handle;
        const auto status = nt::openRelative (native, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open, 0, nt::shareAll, handle);

        if (! nt::succeeded (status))
            return nt::isGone (status) ? Kind::none : Kind::unknown;

        const auto kind = nt::kindOfHandle (handle);
        ::CloseHandle (handle);
        return kind;
    }

    std::optional<std::vector<FolderHandle::Entry>> FolderHandle::list() const
    {
        // A listing of its own, as elsewhere: Wine keeps what a handle listed
        // first, and a restarted query there shows no name made since.
        HANDLE listing;

        if (! nt::succeeded (nt::openRelative (native, {}, FILE_LIST_DIRECTORY | SYNCHRONIZE, nt::open, nt::directoryFile,
                                               nt::shareAll, listing)))
            return {};

        std::optional<std::vector<Entry>> entries (std::in_place);
        juce::HeapBlock<char> buffer (65536, true);

        for (BOOLEAN restart = TRUE; entries.has_value(); restart = FALSE)
        {
            nt::IoStatus io {};
            const auto status = nt::queryDirectoryFile (listing, nullptr, nullptr, nullptr, &io, buffer.get(), 65536,
                                                        nt::fullDirectoryInformation, FALSE, nullptr, restart);

            // Some file systems answer a first query of an empty folder with
            // "no such file" instead of the end of the listing.
            if (status == nt::noMoreFiles || (restart && status == nt::noSuchFile))
                break;

            if (! nt::succeeded (status))
            {
                entries.reset();
                break;
            }

            for (auto* p = buffer.get();;)
            {
                const auto* info = reinterpret_cast<const nt::FullDirectoryInformation*> (p);
                NativeName name (info->fileName, info->fileNameLength / sizeof (WCHAR));

                if (name != L"." && name != L"..")
                {
                    const auto kind = kindOfWindowsEntry (info->fileAttributes, info->eaSize);
                    entries->push_back ({ nameOf (name), kind, std::move (name) });
                }

                if (info->nextEntryOffset == 0)
                    break;

                p += info->nextEntryOffset;
            }
        }

        ::CloseHandle (listing);
        return entries;
    }

    // Relative opens never cross onto another volume (a mount point is a
    // name surrogate, never entered), so the file's number names it.
    FolderHandle::Identity FolderHandle::identity() const
    {
        nt::InternalInformation info {};
        return { 0, nt::query (native, nt::internalInformation, info) ? (juce::uint64) info.indexNumber.QuadPart : 0 };
    }

    std::unique_ptr<FolderHandle> FolderHandle::folderAbove (Identity expected, juce::File location) const
    {
        // NT opens no ".." relative to a handle, but any folder of the volume
        // by its number, which names that very folder wherever it stands.
        std::wstring number (sizeof (expected.file) / sizeof (WCHAR), L'\0');
        memcpy (number.data(), &expected.file, sizeof (expected.file));
        HANDLE handle;

        if (! nt::succeeded (nt::openRelative (native, number, windowsFolderAccess (rights), nt::open, nt::directoryFile | nt::openByFileId,
                                               nt::shareAll, handle)))
            return {};

        std::unique_ptr<FolderHandle> folder (new FolderHandle (handle, std::move (location), rights));
        return nt::kindOfHandle (handle) != Kind::folder || folder->identity() != expected ? nullptr : std::move (folder);
    }

    bool FolderHandle::writeNewFile (const juce::String& name, juce::InputStream& source, juce::int64 size, juce::Time time) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, nativeNameOf (name), GENERIC_WRITE | SYNCHRONIZE, nt::create,
                                                  nt::nonDirectoryFile, FILE_SHARE_READ, handle)))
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

    // Only a handle that may write flushes. One that someone holds without
    // sharing writes (a scanner, for a moment) is waited for; a file that
    // may not be written at all fails at once.
    FolderHandle::Outcome FolderHandle::flushFile (const NativeName& name) const
    {
        HANDLE handle;
        auto status = nt::openRelative (native, name, FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open,
                                        nt::nonDirectoryFile, nt::shareAll, handle);

        if (! nt::succeeded (status))
            return outcomeOf (status, Work::flushing);

        const auto flushed = nt::kindOfHandle (handle) == Kind::file && ::FlushFileBuffers (handle);
        ::CloseHandle (handle);
        return flushed ? Outcome::done : Outcome::failed;
    }

    // NTFS keeps its names through a journal that is replayed in order: a
    // move that a power cut takes back leaves the names as they were before
    // it, each naming data that was flushed before the move. FAT and exFAT
    // have no journal, and nothing here makes up for it.
    bool FolderHandle::flushFolder() const
    {
        return true;
    }

    void FolderHandle::allowRemovalInside() const
    {
        // Windows asks for the right to delete the entry itself, not its folder.
    }

    FolderHandle::Outcome FolderHandle::removeChild (const NativeName& name) const
    {
        HANDLE handle;
        auto status = nt::openRelative (native, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open, 0, nt::shareAll, handle);

        if (nt::succeeded (status))
        {
            status = nt::markForDeletion (handle);
            ::CloseHandle (handle);
        }

        return nt::isGone (status) ? Outcome::done : outcomeOf (status, Work::removing);
    }

    FolderHandle::Outcome FolderHandle::moveChild (const NativeName& name, const FolderHandle& destination, const NativeName& newName) const
    {
        HANDLE handle;
        auto status = nt::openRelative (native, name, DELETE | SYNCHRONIZE, nt::open, 0, nt::shareAll, handle);

        if (nt::succeeded (status))
        {
            status = nt::rename (handle, destination.native, newName, false);
            ::CloseHandle (handle);
        }

        return outcomeOf (status, Work::moving);
    }

    bool FolderHandle::isPlainFile (const juce::String& name) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, nativeNameOf (name), FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::open,
                                                  nt::nonDirectoryFile, nt::shareAll, handle)))
            return false;

        nt::StandardInformation standard {};
        const auto plain = nt::kindOfHandle (handle) == Kind::file && nt::query (handle, nt::standardInformation, standard)
                        && standard.numberOfLinks == 1;
        ::CloseHandle (handle);
        return plain;
    }

    std::optional<juce::MemoryBlock> FolderHandle::readPlainFile (const juce::String& name, size_t maxSize) const
    {
        HANDLE handle;

        if (! isEntryName (name)
            || ! nt::succeeded (nt::openRelative (native, nativeNameOf (name), nt::readData, nt::open, nt::nonDirectoryFile, nt::shareAll, handle)))
            return {};

        nt::StandardInformation standard {};
        std::optional<juce::MemoryBlock> bytes;

        if (nt::kindOfHandle (handle) == Kind::file && nt::query (handle, nt::standardInformation, standard)
            && standard.numberOfLinks == 1 && (ULONGLONG) standard.endOfFile.QuadPart <= maxSize)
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

        if (isEntryName (name)
            && nt::succeeded (nt::openRelative (native, nativeNameOf (name), nt::readData, nt::open, nt::nonDirectoryFile, nt::shareAll, handle))
            && nt::kindOfHandle (handle) == Kind::file)
            return std::make_unique<HandleInputStream> (handle);

        if (handle != nullptr)
            ::CloseHandle (handle);

        return {};
    }

    bool FolderHandle::replacePlainFile (const juce::String& name, const void* data, size_t size) const
    {
        HANDLE handle;

        if (! isEntryName (name) || (kindOf (name) != Kind::none && ! isPlainFile (name))
            || ! nt::succeeded (nt::openRelative (native, nativeNameOf (temporaryNameFor (name)),
                                                  GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, nt::create,
                                                  nt::nonDirectoryFile, 0, handle)))
            return false;

        // On disk before it takes the old file's place, so a power cut leaves
        // the old file or the new one, never an empty one. A reader of the
        // old file (a scanner) may hold up the replace for a moment.
        const auto target = nativeNameOf (name);
        const auto replaced = nt::writeAll (handle, data, size) && ::FlushFileBuffers (handle)
                           && patiently (where.getChildFile (name), Work::moving, Allowance::work,
                                        [&] { return outcomeOf (nt::rename (handle, native, target, true), Work::moving); });

        if (! replaced)
            nt::markForDeletion (handle);

        ::CloseHandle (handle);
        return replaced;
    }
}

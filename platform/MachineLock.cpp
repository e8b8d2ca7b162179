#include "platform/MachineLock.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace dravel
{
#if JUCE_WINDOWS

    MachineLock::MachineLock (const juce::String& name, const juce::File&, juce::RelativeTime timeout)
    {
        mutex = ::CreateMutexW (nullptr, FALSE, ("Global\\" + name).toWideCharPointer());

        if (mutex == nullptr)
            return;

        // An abandoned mutex was held by a copy that died; its work is over.
        const auto waited = ::WaitForSingleObject (mutex, (DWORD) juce::jmax ((juce::int64) 0, timeout.inMilliseconds()));
        held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }

    MachineLock::~MachineLock()
    {
        if (held)
            ::ReleaseMutex (mutex);

        if (mutex != nullptr)
            ::CloseHandle (mutex);
    }

#else

    namespace
    {
        // A descriptor closed at the end of its scope.
        struct Descriptor
        {
            const int fd;
            ~Descriptor() { if (fd >= 0) ::close (fd); }
        };

        // Whether what is open is of that kind, belongs to the effective user
        // (or, where `rootMayOwn`, to root) and no one else may write to it.
        // Asked of the descriptor, so it is about what was opened, whatever
        // the name leads to by now.
        bool isOwnedAndKept (int fd, mode_t kind, bool rootMayOwn)
        {
            struct stat info {};

            return fd >= 0 && ::fstat (fd, &info) == 0
                && (info.st_mode & S_IFMT) == kind
                && (info.st_uid == ::geteuid() || (rootMayOwn && info.st_uid == 0))
                && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        }
    }

    MachineLock::MachineLock (const juce::String& name, const juce::File& folder, juce::RelativeTime timeout)
    {
        // The path up to the parent is the system's layout (/var/run -> /run,
        // say) and is followed. From the parent on, whatever the checks pass
        // is something no other user can change: the folder is looked up in
        // the parent that was checked, and the file in the folder, neither
        // through a link, so no one can have put either there or swap it.
        const Descriptor parent { ::open (folder.getParentDirectory().getFullPathName().toRawUTF8(),
                                          O_RDONLY | O_DIRECTORY | O_CLOEXEC) };
        const auto folderName = folder.getFileName();

        if (folderName.isEmpty() || ! isOwnedAndKept (parent.fd, S_IFDIR, true))
            return;

        ::mkdirat (parent.fd, folderName.toRawUTF8(), 0700);
        const Descriptor own { ::openat (parent.fd, folderName.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) };

        if (! isOwnedAndKept (own.fd, S_IFDIR, false))
            return;

        // Only the user can have made anything here, yet a leftover of any
        // kind is opened without waiting (a pipe never blocks) and used only
        // when it is a plain file as this code makes it. The file stays: a
        // lock file removed while another copy waits on it would let a third
        // copy lock a new one beside them.
        fd = ::openat (own.fd, (name + ".lock").toRawUTF8(),
                       O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);

        if (! isOwnedAndKept (fd, S_IFREG, false))
            return;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + (double) timeout.inMilliseconds();

        while (! (held = ::flock (fd, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (20);
    }

    MachineLock::~MachineLock()
    {
        if (fd >= 0)
            ::close (fd);
    }

#endif
}

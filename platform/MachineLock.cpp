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

    MachineLock::MachineLock (const juce::String& name, const juce::File& folder, juce::RelativeTime timeout)
    {
        // Anyone may have put something at this name first: it is only ever
        // opened for reading, never through a link, and never waited on.
        const auto path = folder.getChildFile (name + ".lock").getFullPathName();
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);

        struct stat info {};

        if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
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

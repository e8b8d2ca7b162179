/*
 * Implements HandleInputStream for POSIX and Windows. The constructor takes ownership of an open
 * handle and records the file's size once; the destructor closes the handle. Reads advance a
 * position kept in the object. On POSIX, pread reads at that position, so the descriptor's own
 * offset is ignored. On Windows, reads move the handle's file pointer, and setPosition moves that
 * pointer too, so the two stay in step. The length is never updated, so isExhausted compares
 * against the size at construction.
 */
#include "platform/HandleInputStream.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace dravel
{
    juce::int64 HandleInputStream::getTotalLength()  { return length; }
    bool HandleInputStream::isExhausted()            { return position >= length; }
    juce::int64 HandleInputStream::getPosition()     { return position; }

#if ! JUCE_WINDOWS

    HandleInputStream::HandleInputStream (Native handle) : native (handle)
    {
        struct stat info {};

        // If fstat fails, the length stays 0.
        if (::fstat (native, &info) == 0)
            length = (juce::int64) info.st_size;
    }

    HandleInputStream::~HandleInputStream()
    {
        ::close (native);
    }

    // Reads at the stream's own position, so the handle's offset never matters.
    int HandleInputStream::read (void* destBuffer, int maxBytesToRead)
    {
        if (maxBytesToRead <= 0)
            return 0;

        ssize_t got;

        // Only a read interrupted by a signal is retried; any other error is reported as 0 bytes,
        // the same as end of file.
        do
            got = ::pread (native, destBuffer, (size_t) maxBytesToRead, (off_t) position);
        while (got < 0 && errno == EINTR);

        if (got <= 0)
            return 0;

        position += got;
        return (int) got;
    }

    // As lseek: any place at or after the start, past the end included (a read there gives nothing).
    bool HandleInputStream::setPosition (juce::int64 newPosition)
    {
        if (newPosition < 0)
            return false;

        position = newPosition;
        return true;
    }

#else // JUCE_WINDOWS

    HandleInputStream::HandleInputStream (Native handle) : native (handle)
    {
        LARGE_INTEGER size {};

        if (::GetFileSizeEx (native, &size))
            length = (juce::int64) size.QuadPart;
    }

    HandleInputStream::~HandleInputStream()
    {
        ::CloseHandle (native);
    }

    int HandleInputStream::read (void* destBuffer, int maxBytesToRead)
    {
        DWORD got = 0;

        // A failed ReadFile returns 0 and leaves the position unchanged, the same answer as end of
        // file.
        if (maxBytesToRead <= 0 || ! ::ReadFile (native, destBuffer, (DWORD) maxBytesToRead, &got, nullptr))
            return 0;

        position += got;
        return (int) got;
    }

    bool HandleInputStream::setPosition (juce::int64 newPosition)
    {
        LARGE_INTEGER to {};
        to.QuadPart = newPosition;

        // The position changes only once the handle's pointer has moved, which keeps the two
        // equal; a place past the end is accepted.
        if (newPosition < 0 || ! ::SetFilePointerEx (native, to, nullptr, FILE_BEGIN))
            return false;

        position = newPosition;
        return true;
    }

#endif
}

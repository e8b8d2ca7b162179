#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // A file read through the handle it was opened as, never through its name
    // again: whatever is put in its place afterwards, the bytes come from the
    // file that was checked when it was opened. It owns the handle and closes
    // it. The length is the file's when the stream was made.
    class HandleInputStream : public juce::InputStream
    {
    public:
       #if JUCE_WINDOWS
        using Native = void*;
       #else
        using Native = int;
       #endif

        explicit HandleInputStream (Native handle);
        ~HandleInputStream() override;

        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read (void* destBuffer, int maxBytesToRead) override;
        juce::int64 getPosition() override;
        bool setPosition (juce::int64 newPosition) override;

    private:
        Native native;
        juce::int64 length = 0;
        juce::int64 position = 0;

        JUCE_DECLARE_NON_COPYABLE (HandleInputStream)
    };
}

// Feeds arbitrary bytes to the PE version reader as if they were a plug-in file. Besides the
// sanitizers' own checks, every input must end in a well-formed answer (empty, or four
// 16-bit numbers), read through only a bounded number of bytes.

#include "platform/PeVersionReader.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    // A memory stream that counts what is read through it, so a reader that starts
    // pulling in the whole file is caught on a large input.
    class CountingStream : public juce::MemoryInputStream
    {
    public:
        using juce::MemoryInputStream::MemoryInputStream;

        int read (void* dest, int numBytes) override
        {
            const auto got = juce::MemoryInputStream::read (dest, numBytes);
            bytesRead += juce::jmax (0, got);
            return got;
        }

        juce::int64 bytesRead = 0;
    };

    bool isVersionText (const juce::String& text)
    {
        auto parts = juce::StringArray::fromTokens (text, ".", {});

        if (parts.size() != 4)
            return false;

        for (auto& part : parts)
            if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.length() > 5
                 || part.getIntValue() > 65535 || (part.length() > 1 && part[0] == '0'))
                return false;

        return true;
    }

    // Headers, the section table (96 sections at most), the directories on the path and
    // the start of the version block fit in this; only the root's entry table, which lies
    // inside the input, comes on top. More than that means something is read again and again.
    constexpr juce::int64 fixedReadAllowance = 8 * 1024;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    CountingStream stream (data, size, false);
    const auto version = dravel::PeVersionReader::readFileVersion (stream);

    if (version.isNotEmpty() && ! isVersionText (version))
        std::abort();

    if (stream.bytesRead > (juce::int64) size + fixedReadAllowance)
        std::abort();

    // The in-memory entry point must agree with the stream it wraps.
    if (dravel::PeVersionReader::readFileVersion (data, size) != version)
        std::abort();

    return 0;
}

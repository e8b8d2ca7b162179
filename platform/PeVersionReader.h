#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{

/** Reads the fixed file version out of a Windows PE file (a DLL or EXE, 32- or 64-bit)
    without asking the operating system, so that the installed plug-in's version can be
    shown on every platform.

    The result is the text Windows gives for the file's version resource: four decimal
    numbers joined by dots, e.g. "1.4.0.0". Anything that is not a PE file with a readable
    version resource gives an empty string.

    Only the headers, the resource directory and the start of the version block are read,
    each by seeking to it, so a large plug-in costs a handful of small reads. Every offset,
    size and count taken from the file is checked against the file before it is used.
*/
class PeVersionReader
{
public:
    /** The version of a PE image read through a seekable stream whose length is known. */
    static juce::String readFileVersion (juce::InputStream& stream);

    /** The version of a PE image held in memory. */
    static juce::String readFileVersion (const void* data, size_t numBytes);
};

} // namespace dravel

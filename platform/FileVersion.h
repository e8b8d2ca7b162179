#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{

/** The version text of an installed plug-in file, e.g. "1.4.0.0".

    Windows is asked directly; elsewhere, where juce::File::getVersion has nothing to say,
    the file's version resource is read by PeVersionReader, which gives the same text.
    Empty when the file is missing or carries no version.
*/
class FileVersion
{
public:
    static juce::String of (const juce::File& file);
};

} // namespace dravel

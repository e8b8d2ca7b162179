#include "platform/FileVersion.h"

#include "platform/PeVersionReader.h"

namespace dravel
{

juce::String FileVersion::of (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.getVersion();
   #else
    return PeVersionReader::readFileVersion (file);
   #endif
}

} // namespace dravel

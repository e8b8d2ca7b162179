#include "platform/FileVersion.h"

#include "platform/PeVersionReader.h"

namespace dravel
{

juce::String FileVersion::of (const FolderHandle& folder, const juce::String& fileName)
{
    const auto file = folder.openPlainFile (fileName);

    if (file == nullptr)
        return {};

   #if JUCE_WINDOWS
    // Windows' own reader takes a path, so it is asked only once the walk down the
    // handles has found a plain file there.
    return folder.location().getChildFile (fileName).getVersion();
   #else
    return PeVersionReader::readFileVersion (*file);
   #endif
}

} // namespace dravel

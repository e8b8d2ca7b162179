#pragma once

#include "platform/FolderHandle.h"

namespace dravel
{

/** The version text of an installed plug-in file, e.g. "1.4.0.0".

    The file is one entry of a folder held open, and is read only when it opens as a
    plain file there: no link followed, no wait for a pipe's writer. Windows is asked
    for the version directly; elsewhere, where juce::File::getVersion has nothing to
    say, the open file's version resource is read by PeVersionReader, which gives the
    same text. Empty when the file is missing, not a plain file or carries no version.
*/
class FileVersion
{
public:
    static juce::String of (const FolderHandle& folder, const juce::String& fileName);
};

} // namespace dravel

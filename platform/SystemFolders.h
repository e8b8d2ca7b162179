#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // The folders the installer asks the system for. The main view takes them
    // through this one seam, so tests can point it at a temporary root.
    class SystemFolders
    {
    public:
        juce::File commonApplicationData; // machine-wide application data
        juce::File temporary;             // the user's temporary folder
        juce::File installRoot;           // parent of the default install folders

        // On Windows: the shell's folders and "C:/Program Files/Common Files".
        // Elsewhere: JUCE's answers and "/usr/local/lib", or, when the
        // environment variable DRAVEL_SYSTEM_ROOT is set, "ProgramData", "Temp"
        // and "Common Files" under that root.
        static SystemFolders forThisMachine();

        // The layout used under DRAVEL_SYSTEM_ROOT, also handy for tests.
        static SystemFolders underRoot (const juce::File& root);
    };
}

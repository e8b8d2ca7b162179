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
        juce::File locks;                 // where the install lock lives (not on Windows)
        juce::File installRoot;           // parent of the default install folders

        // On Windows: the shell's folders and "C:/Program Files/Common Files";
        // the install lock is a named mutex, so no lock folder.
        // Elsewhere: JUCE's answers, a lock folder that only this user can
        // change ("/run" for root, else XDG_RUNTIME_DIR when it is a full path,
        // else none, and the lock cannot be had) and "/usr/local/lib"; or, when
        // the environment variable DRAVEL_SYSTEM_ROOT is set, "ProgramData",
        // "Temp", "Run" and "Common Files" under that root. The lock folder
        // never follows TMPDIR: two copies with different temporary folders
        // must still see each other's lock.
        static SystemFolders forThisMachine();

        // The layout used under DRAVEL_SYSTEM_ROOT, also handy for tests.
        static SystemFolders underRoot (const juce::File& root);
    };
}

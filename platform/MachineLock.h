#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // A lock that one process of the whole machine holds at a time, so that
    // two copies of the installer never work in the same folders at once
    // (each would take the other's work folders for leftovers).
    //
    // On Windows a named mutex in the global namespace, which every session
    // sees and which the system releases when its holder dies. Elsewhere an
    // advisory lock on a file of that name in `folder`, released likewise.
    class MachineLock
    {
    public:
        // Waits at most `timeout` for the lock; isHeld() tells whether it came.
        MachineLock (const juce::String& name, const juce::File& folder, juce::RelativeTime timeout);
        ~MachineLock();

        bool isHeld() const { return held; }

    private:
       #if JUCE_WINDOWS
        void* mutex = nullptr;
       #else
        int fd = -1;
       #endif
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (MachineLock)
    };
}

#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // A lock that one process of the whole machine holds at a time, so that
    // two copies of the installer never work in the same folders at once
    // (each would take the other's work folders for leftovers).
    //
    // On Windows a named mutex in the global namespace, which every session
    // sees and which the system releases when its holder dies; `folder` is
    // not used. Someone who takes the name first makes the installer wait and
    // then fail, never work unlocked.
    //
    // Elsewhere an advisory lock on the file `<name>.lock` in `folder`,
    // released likewise. Whoever can change that file or its folder can hold
    // the lock or split it in two (lock one file, then put a new one in its
    // place), so the lock is had only where no other user can: `folder` must
    // belong to this process's effective user and be writable by it alone, and
    // the folder holding it must belong to that user or root and be writable
    // by its owner alone (a sticky folder that anyone may write is refused
    // too). Links on the path up to that parent are followed, as the system
    // lays them out; the folder's own name and the file's are never followed,
    // so both lie where the checks looked. The folder is made (owner only)
    // when it is missing from a parent that passes; the file is made likewise
    // and never removed. Anything else found there means no lock: the caller
    // fails honestly instead of working unlocked.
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

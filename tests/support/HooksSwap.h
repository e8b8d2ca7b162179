#pragma once

#include "platform/FolderHandle.h"

#include <utility>

namespace dravel::test
{
    // Puts other test hooks in the folder handles' place for one test.
    class HooksSwap
    {
    public:
        explicit HooksSwap (FolderHandle::TestHooks hooks)
            : saved (std::exchange (FolderHandle::testHooks, std::move (hooks))) {}
        ~HooksSwap() { FolderHandle::testHooks = saved; }

    private:
        FolderHandle::TestHooks saved;
    };

    // Sets how long busy entries are waited for, for one test.
    class PatienceSwap
    {
    public:
        explicit PatienceSwap (juce::RelativeTime patience)
            : saved (std::exchange (FolderHandle::patience, patience)) {}
        ~PatienceSwap() { FolderHandle::patience = saved; }

    private:
        juce::RelativeTime saved;
    };
}

#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // What a support e-mail says about the machine it was written on.
    struct SystemFacts
    {
        juce::String operatingSystem;
        juce::String device;
        juce::String cpuModel;   // empty when the processor names none

        static SystemFacts ofThisMachine();
    };
}

#pragma once

#include <juce_core/juce_core.h>

// Index-aligned with every per-format field: 0 VST3, 1 CLAP, 2 AAX.
extern const juce::StringArray pageNames;
extern const juce::StringArray formatNames;
extern const juce::StringArray formatExtensions;

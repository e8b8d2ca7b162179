#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's eleven colours. Each is opaque; where a drawing needs
// transparency it applies its own alpha byte with withAlpha (uint8).
extern const juce::String alphaPrefix;

extern const juce::Colour darkBackground;
extern const juce::Colour iconInk;
extern const juce::Colour brightText;
extern const juce::Colour mutedText;
extern const juce::Colour accentGreen;
extern const juce::Colour accentBlue;
extern const juce::Colour accentYellow;
extern const juce::Colour accentOrange;
extern const juce::Colour slateGrey;
extern const juce::Colour deepBlack;
extern const juce::Colour darkSlate;

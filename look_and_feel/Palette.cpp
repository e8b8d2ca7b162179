/*
 * Builds the program's colours once, at start-up, from hex text. Each is alphaPrefix followed by
 * six hex digits and parsed by Colour::fromString, so every colour shares one alpha byte, and
 * drawings add transparency later with withAlpha.
 */
#include "look_and_feel/Palette.h"

// Defined together, in this order, so that alphaPrefix exists before the first
// colour is built from it.
const juce::String alphaPrefix ("FF");

// Each text is eight hex digits, which fromString reads as alpha, then red, green and blue.
const juce::Colour darkBackground = juce::Colour::fromString (alphaPrefix + "111111");
const juce::Colour iconInk        = juce::Colour::fromString (alphaPrefix + "171717");
const juce::Colour brightText     = juce::Colour::fromString (alphaPrefix + "F5F5F5");
const juce::Colour mutedText      = juce::Colour::fromString (alphaPrefix + "AAA6A6");
const juce::Colour accentGreen    = juce::Colour::fromString (alphaPrefix + "86cf7a");
const juce::Colour accentBlue     = juce::Colour::fromString (alphaPrefix + "0094d8");
const juce::Colour accentYellow   = juce::Colour::fromString (alphaPrefix + "D3C55F");
const juce::Colour accentOrange   = juce::Colour::fromString (alphaPrefix + "E08A2A");
const juce::Colour slateGrey      = juce::Colour::fromString (alphaPrefix + "393E44");
const juce::Colour deepBlack      = juce::Colour::fromString (alphaPrefix + "101316");
const juce::Colour darkSlate      = juce::Colour::fromString (alphaPrefix + "21272C");

#pragma once

#include <juce_core/juce_core.h>

// The end-user licence agreement shown by the licence panel: one line per
// paragraph (the editor wraps them), "\n" line ends, no final line feed.
extern const juce::String eulaText;

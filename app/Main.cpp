/*
 * Entry point that hands control to JUCE's application loop.
 */
#include "app/mv_installerApplication.h"

// The macro supplies main and creates one mv_installerApplication object.
START_JUCE_APPLICATION (mv_installerApplication)

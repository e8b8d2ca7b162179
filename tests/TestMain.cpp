#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if JUCE_LINUX
    // The tests draw into images and open no window, so they need no X server,
    // and must not depend on one: JUCE connects to DISPLAY (or to ":0" when it
    // is unset) when the desktop is first used, and when that server goes away
    // mid-run (the private Xvfb of a whole-program test does when its test ends)
    // Xlib ends this process with code 1, before any summary. A name without a
    // display number connects to nothing, and JUCE carries on without one.
    ::setenv ("DISPLAY", "none", 1);
   #endif

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

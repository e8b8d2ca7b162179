#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dravel
{
    // Every clickable area of the window is a caption-less, fully transparent
    // TextButton: it takes clicks and tracks the mouse, and its owner paints
    // its look. Buttons are told apart by their component names.
    class HitArea
    {
    public:
        static void create (std::unique_ptr<juce::TextButton>& slot,
                            const juce::String& name,
                            juce::Component& owner,
                            juce::Button::Listener& listener);

        // The look of a drawn button: green while pressed, brighter under the
        // mouse, half transparent otherwise.
        static juce::Colour fill (bool mouseDown, bool mouseOver);
    };
}

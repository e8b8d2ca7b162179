#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dravel
{
    /*  What the overlay panels share: their own copy of the main view's layout
        unit, the dark background with a title in the top-left corner, and a
        circled "X" in the top-right corner that takes the panel off the view.

        Each panel builds and places the "X" at its own point among its other
        children, and starts its paint with paintFrame.
    */
    class PanelFrame : public juce::Component,
                       public juce::Button::Listener
    {
    public:
        PanelFrame() = default;
        ~PanelFrame() override = default;

        // Written by the main view before it sets the panel's bounds.
        float layoutUnit = 9.0f;

    protected:
        std::unique_ptr<juce::TextButton> closeButton;

        void createCloseButton();
        void placeCloseButton();

        /** Fills the background, draws the title (none if empty) and the "X". */
        void paintFrame (juce::Graphics&, const juce::String& title);

        /** Takes the panel out of its parent; its owner keeps it alive. */
        void closePanel();

        // The mouse state that the drawing follows. Tests override these, since
        // no real mouse can be moved over a component that is not on screen.
        virtual bool isMouseOverButton (const juce::Button& button) const;
        virtual bool isMouseDownOnButton (const juce::Button& button) const;

        /** The look of a drawn button: green while pressed, brighter under the mouse. */
        juce::Colour buttonFill (const juce::Button& button) const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelFrame)
    };
}

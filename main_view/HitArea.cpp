/*
 * Makes the window's invisible click targets, and picks the colour their owner paints them with
 * from the pressed and hovered state.
 */
#include "main_view/HitArea.h"

#include "look_and_feel/Palette.h"

namespace dravel
{
    void HitArea::create (std::unique_ptr<juce::TextButton>& slot,
                          const juce::String& name,
                          juce::Component& owner,
                          juce::Button::Listener& listener)
    {
        slot = std::make_unique<juce::TextButton>();
        owner.addAndMakeVisible (*slot);
        slot->setName (name);
        // Zero alpha hides the button's own drawing, but it still takes clicks and tracks the
        // mouse.
        slot->setAlpha (0.0f);
        slot->addListener (&listener);
    }

    juce::Colour HitArea::fill (bool mouseDown, bool mouseOver)
    {
        if (mouseDown)
            return accentGreen;

        return mutedText.withAlpha ((juce::uint8) (mouseOver ? 0xBF : 0x80));
    }
}

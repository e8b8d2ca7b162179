/*
 * Implements the frame the overlay panels share. createCloseButton must run before
 * placeCloseButton or paintFrame, since both dereference closeButton. The drawn "X" and buttonFill
 * read the mouse only through the two virtual hooks, so overriding those changes both.
 */
#include "panels/PanelFrame.h"

#include "look_and_feel/Palette.h"
#include "main_view/HitArea.h"

namespace dravel
{
    void PanelFrame::createCloseButton()
    {
        HitArea::create (closeButton, "X", *this, *this);
    }

    void PanelFrame::placeCloseButton()
    {
        const auto u = layoutUnit;
        // At the default unit of 9 this gives bounds (792, 14, 72, 72), so the button's right edge
        // falls at 96 units.
        closeButton->setBounds (juce::roundToInt (88.0f * u), juce::roundToInt (1.5f * u),
                                juce::roundToInt (8.0f * u), juce::roundToInt (8.0f * u));
    }

    void PanelFrame::paintFrame (juce::Graphics& g, const juce::String& title)
    {
        const auto u = layoutUnit;

        g.fillAll (darkBackground);

        if (title.isNotEmpty())
        {
            g.setColour (brightText);
            g.setFont (4.0f * u);
            g.drawSingleLineText (title, (int) (4.0f * u), (int) (6.0f * u), juce::Justification::left);
        }

        // The button itself is invisible; this is all the user sees of it. It has
        // no pressed look.
        const auto area = closeButton->getBounds().toFloat().reduced (2.0f * u);
        // Full muted colour under the mouse, half alpha otherwise; at u = 9 the circle is 36
        // pixels across after the reduction.
        g.setColour (isMouseOverButton (*closeButton) ? mutedText
                                                      : mutedText.withAlpha ((juce::uint8) 0x80));
        g.drawEllipse (area, 0.25f * u);
        g.setFont (3.0f * u);
        g.drawText ("X", area, juce::Justification::centred, true);
    }

    void PanelFrame::closePanel()
    {
        // A panel with no parent is left as it is, so a second call does nothing.
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    bool PanelFrame::isMouseOverButton (const juce::Button& button) const
    {
        return button.isMouseOver (false);
    }

    bool PanelFrame::isMouseDownOnButton (const juce::Button& button) const
    {
        return button.isMouseButtonDown();
    }

    juce::Colour PanelFrame::buttonFill (const juce::Button& button) const
    {
        return HitArea::fill (isMouseDownOnButton (button), isMouseOverButton (button));
    }
}

/*
 * Builds the licence panel as one multi-line editor that fills most of the frame below its title,
 * sized in layoutUnit steps; the frame's close button closes it.
 */
#include "panels/panel_eula.h"

#include "look_and_feel/Palette.h"

panel_eula::panel_eula (juce::String licenceText)
{
    eulaEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*eulaEditor);
    eulaEditor->setMultiLine (true);
    eulaEditor->setText (licenceText, true);
    // Comes after setText so that the muted colour reaches the text already loaded.
    eulaEditor->applyColourToAllText (mutedText);

    // Both outlines in the background colour: the text stands directly on the panel.
    eulaEditor->setColour (juce::TextEditor::outlineColourId, darkBackground);
    eulaEditor->setColour (juce::TextEditor::focusedOutlineColourId, darkBackground);

    createCloseButton();
}

panel_eula::~panel_eula() = default;

void panel_eula::paint (juce::Graphics& g)
{
    paintFrame (g, "LICENSE AGREEMENT");
}

void panel_eula::resized()
{
    const auto u = layoutUnit;
    // With u = 5, for example, the editor sits at (20, 60) and is 460 by 400.
    eulaEditor->setBounds (juce::roundToInt (4.0f * u), juce::roundToInt (12.0f * u),
                           juce::roundToInt (92.0f * u), juce::roundToInt (80.0f * u));
    placeCloseButton();
}

void panel_eula::buttonClicked (juce::Button*)
{
    // "X" is the only button.
    closePanel();
}

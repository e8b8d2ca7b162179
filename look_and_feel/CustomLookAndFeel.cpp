#include "look_and_feel/CustomLookAndFeel.h"

#include "look_and_feel/Palette.h"

#include <BinaryData.h>

CustomLookAndFeel::CustomLookAndFeel()
{
    regularTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DosisBook_otf,
                                                               (size_t) BinaryData::DosisBook_otfSize);
    semiboldTypeface = juce::Typeface::createSystemTypefaceFor (BinaryData::DosisSemiBold_otf,
                                                                (size_t) BinaryData::DosisSemiBold_otfSize);

    setColour (juce::PopupMenu::backgroundColourId, darkBackground);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentGreen.withAlpha ((juce::uint8) 0x80));
    setColour (juce::PopupMenu::textColourId, brightText);
    setColour (juce::PopupMenu::highlightedTextColourId, brightText);
    setColour (juce::AlertWindow::backgroundColourId, darkBackground);
    setColour (juce::AlertWindow::textColourId, mutedText);
    setColour (juce::PropertyComponent::labelTextColourId, accentGreen.withAlpha ((juce::uint8) 0x80));
    // Set twice on purpose: the later darkBackground is the one that holds.
    setColour (juce::ResizableWindow::backgroundColourId, accentGreen);
    setColour (juce::ScrollBar::thumbColourId, mutedText);
    setColour (juce::ResizableWindow::backgroundColourId, darkBackground);
    setColour (juce::TextEditor::backgroundColourId, darkBackground);
    setColour (juce::ListBox::backgroundColourId, darkBackground);
    setColour (juce::TextButton::buttonColourId, darkBackground);
    setColour (juce::Label::textColourId, brightText);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    regularTypeface = nullptr;
    semiboldTypeface = nullptr;
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // Whatever face, weight or style is asked for, the window is set in one typeface.
    return regularTypeface;
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    juce::Font font;
    font.setSizeAndStyle (30.0f, juce::Font::plain, 1.0f, 0.1f);
    return font;
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox&)
{
    g.setColour (iconInk);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * 0.7f, juce::Font::plain);
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
    label.setText (label.getText(), juce::dontSendNotification);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The installer's look: one embedded typeface for every text in the window, the
// palette's colours for the parts that JUCE draws itself, and a flat combo box.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Public because the main view builds the fonts of its own drawing from it.
    juce::Typeface::Ptr regularTypeface;

    // Loaded with the regular cut but not drawn with.
    juce::Typeface::Ptr semiboldTypeface;

private:
    // The typefaces made from the embedded font data. They are the ones above, except on
    // Windows, where they keep the fonts registered with GDI for as long as the look lives.
    juce::Typeface::Ptr regularRegistration, semiboldRegistration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

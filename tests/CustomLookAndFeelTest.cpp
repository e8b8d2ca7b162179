/*
 * Tests CustomLookAndFeel through its public members and colour IDs. Every font request must
 * resolve to one shared regular typeface, both when asked directly and when the look-and-feel is
 * the desktop default. Listed colour IDs must come from the palette, and popup-menu and combo-box
 * text must have the expected sizes and layout. The last test draws a combo box into an image and
 * checks pixels, so it depends on the exact corner rounding.
 */
#include "look_and_feel/CustomLookAndFeel.h"
#include "look_and_feel/Palette.h"

#include <gtest/gtest.h>

namespace
{

TEST (CustomLookAndFeelTest, EveryFontRequestGetsTheRegularTypeface)
{
    CustomLookAndFeel lookAndFeel;
    ASSERT_NE (lookAndFeel.regularTypeface, nullptr);
    ASSERT_NE (lookAndFeel.semiboldTypeface, nullptr);
    // Two distinct objects make the later pointer comparisons mean something: a bold request
    // returning the regular pointer shows the semibold typeface is not used for it.
    EXPECT_NE (lookAndFeel.regularTypeface.get(), lookAndFeel.semiboldTypeface.get());
    EXPECT_EQ (lookAndFeel.regularTypeface->getName(), "Dosis");

    const juce::Font requests[] = {
        juce::Font(),
        juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain),
        juce::Font (20.0f, juce::Font::bold),
        juce::Font ("Serif", 9.0f, juce::Font::bold | juce::Font::italic),
    };

    // The requests vary family, size and style, including bold and italic, and each must give the
    // very same typeface object, compared by pointer.
    for (const auto& font : requests)
    {
        SCOPED_TRACE (font.getTypefaceName() + " " + font.getTypefaceStyle());
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font).get(), lookAndFeel.regularTypeface.get());
    }
}

TEST (CustomLookAndFeelTest, AsTheDesktopDefaultItSetsTheFontsThatJuceDraws)
{
    CustomLookAndFeel lookAndFeel;

    // Fonts cache their typeface, so start and end with an empty cache.
    juce::Typeface::clearTypefaceCache();
    // While this is the default look-and-feel, a Font made afterwards resolves its typeface
    // through it. So even a bold monospaced font ends up with the regular typeface.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    const juce::Font boldMonospaced (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::bold);
    EXPECT_EQ (boldMonospaced.getTypefacePtr().get(), lookAndFeel.regularTypeface.get());
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefacePtr().get(), lookAndFeel.regularTypeface.get());

    // Unsetting the default before the local object is destroyed leaves the desktop without a
    // dangling pointer. Clearing the cache again keeps typefaces resolved here out of later tests.
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

TEST (CustomLookAndFeelTest, ColoursComeFromThePalette)
{
    CustomLookAndFeel lookAndFeel;
    const auto halfGreen = juce::Colour (0x8086cf7a);

    const std::pair<int, juce::Colour> expected[] = {
        { juce::PopupMenu::backgroundColourId, darkBackground },
        { juce::PopupMenu::highlightedBackgroundColourId, halfGreen },
        { juce::PopupMenu::textColourId, brightText },
        { juce::PopupMenu::highlightedTextColourId, brightText },
        { juce::AlertWindow::backgroundColourId, darkBackground },
        { juce::AlertWindow::textColourId, mutedText },
        { juce::PropertyComponent::labelTextColourId, halfGreen },
        { juce::ResizableWindow::backgroundColourId, darkBackground },    // set to green first, then over it
        { juce::ScrollBar::thumbColourId, mutedText },
        { juce::TextEditor::backgroundColourId, darkBackground },
        { juce::ListBox::backgroundColourId, darkBackground },
        { juce::TextButton::buttonColourId, darkBackground },
        { juce::Label::textColourId, brightText },
    };

    // Colour IDs are plain ints, so the trace prints each one in hex to tell failures apart.
    for (const auto& [id, colour] : expected)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_EQ (lookAndFeel.findColour (id), colour);
    }
}

TEST (CustomLookAndFeelTest, PopupMenuFont)
{
    CustomLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();

    // The popup menu font is fixed in size, independent of any component, with a small extra
    // kerning and no style flags.
    EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
}

TEST (CustomLookAndFeelTest, ComboBoxTextFollowsTheBoxHeight)
{
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;

    box.setSize (120, 25);
    const auto font = lookAndFeel.getComboBoxFont (box);
    // 17.5 is 0.7 of the box height 25; the same ratio gives 16.8 for the 24-high box below.
    EXPECT_FLOAT_EQ (font.getHeight(), 17.5f);
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);

    box.setSize (200, 24);
    juce::Label label ("label", "Keep me");
    label.setJustificationType (juce::Justification::topLeft);
    lookAndFeel.positionComboBoxText (box, label);

    // The label is inset by 1 at top and bottom, so a 24-high box gives height 22. Its width stays
    // 200 and its x starts at 1.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 200, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 24.0f * 0.7f);
    // The label's justification is overwritten, but its text is kept.
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.getText(), "Keep me");
}

TEST (CustomLookAndFeelTest, ComboBoxIsOneRoundedBar)
{
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (100, 25);

    juce::Image image (juce::Image::ARGB, 100, 25, true);
    {
        juce::Graphics g (image);
        // Arguments are width 100, height 25, not pressed, then the button area at x 70 with size
        // 30 by 25.
        lookAndFeel.drawComboBox (g, 100, 25, false, 70, 0, 30, 25, box);
    }

    // Corner size 12.5: the ends are half discs, so (1, 5) lies outside the bar
    // while the middle of each end is covered.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (98, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 12), iconInk);
    EXPECT_EQ (image.getPixelAt (98, 12), iconInk);
    EXPECT_EQ (image.getPixelAt (12, 1), iconInk);

    // No outline, arrow or text: every solid pixel is the ink.
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Only fully opaque pixels are compared, so antialiased edge pixels with partial alpha
            // are not held to the ink colour.
            if (image.getPixelAt (x, y).getAlpha() == 0xff)
            {
                ASSERT_EQ (image.getPixelAt (x, y), iconInk) << x << ", " << y;
            }
        }
    }
}

} // namespace

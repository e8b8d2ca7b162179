/*
 * Renders the main view to images and checks colours at chosen points for the tile fills, the
 * selection outline, the header, the result screens and the recoloured pictures. SetUp calls the
 * fixture's installOneOfEachState before every test, and the tests then rely on VST3 starting
 * ticked, AAX not, and each tile getting its own fill. Coordinates are pixels at the default
 * 600-pixel size, where one unit is 6 pixels. The last test also paints into a recording context
 * to see which text runs fall inside a tile.
 */
#include "tests/support/MainViewFixture.h"
#include "tests/support/RecordingContext.h"

#include <sys/stat.h>

namespace
{
    class MainViewDrawing : public dravel::test::MainViewFixture
    {
    protected:
        void SetUp() override { installOneOfEachState(); }

        // A point inside each tile, away from its outline, texts and icon.
        static constexpr juce::Point<int> vst3Inside { 285, 200 }, clapInside { 567, 200 }, aaxInside { 285, 272 };

        // Exact ARGB match over the half-open area, stopping at the first hit; used where
        // antialiased pictures make any single point unreliable.
        static bool anyPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
        {
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                        return true;

            return false;
        }
    };
}

TEST_F (MainViewDrawing, TilesTakeTheFillOfTheirInstallState)
{
    MainComponent view (folders);
    const auto image = render (view);

    // Each tile's inside shows the fill of its format's install state blended at its own alpha:
    // orange and blue at 0xE6, muted text at 0x59.
    EXPECT_TRUE (near (image.getPixelAt (vst3Inside.x, vst3Inside.y), over (accentOrange, 0xE6)));
    EXPECT_TRUE (near (image.getPixelAt (clapInside.x, clapInside.y), over (accentBlue, 0xE6)));
    EXPECT_TRUE (near (image.getPixelAt (aaxInside.x, aaxInside.y), over (mutedText, 0x59)));
}

TEST_F (MainViewDrawing, TheHeaderStripeDotsAndButtonsAtRest)
{
    MainComponent view (folders);
    const auto image = render (view);

    // The corner dots are 12 pixels apart, which is 2 units. The blank point at (579, 579) shows
    // that there are three dots forming an L, not a square of four.
    const std::tuple<const char*, juce::Point<int>, juce::Colour> expected[] = {
        { "stripe", { 300, 3 }, accentBlue },
        { "below the stripe", { 300, 8 }, darkBackground },
        { "first corner dot", { 591, 591 }, over (mutedText, 0x80) },
        { "dot above it", { 591, 579 }, over (mutedText, 0x80) },
        { "dot left of it", { 579, 591 }, over (mutedText, 0x80) },
        { "no fourth dot", { 579, 579 }, darkBackground },
        { "EULA", { 30, 450 }, over (mutedText, 0x80) },
        { "INSTALL beside its picture", { 520, 470 }, over (mutedText, 0x80) },
        { "SELECT ALL", { 468, 136 }, over (mutedText, 0x1A) },
        { "FORMATS rule", { 300, 165 }, mutedText },
        { "EXTRAS rule", { 300, 429 }, mutedText },
    };

    for (const auto& [what, point, colour] : expected)
        EXPECT_TRUE (near (image.getPixelAt (point.x, point.y), colour)) << what;
}

TEST_F (MainViewDrawing, ATickedTileGainsAYellowOutlineAndKeepsItsFill)
{
    MainComponent view (folders);
    ASSERT_TRUE (view.formatSelected[0]);
    ASSERT_FALSE (view.formatSelected[2]);

    const auto image = render (view);
    // (150, 180) lies on the VST3 tile's top edge at 30u and (150, 252) on the AAX tile's top edge
    // at 42u; ticking swaps only the edge colour for yellow.
    EXPECT_TRUE (near (image.getPixelAt (150, 180), accentYellow));
    EXPECT_TRUE (near (image.getPixelAt (150, 252), over (mutedText, 0x59)));

    view.formatSelected[0] = false;
    view.formatSelected[2] = true;
    const auto toggled = render (view);
    EXPECT_TRUE (near (toggled.getPixelAt (150, 180), over (accentOrange, 0xE6)));
    EXPECT_TRUE (near (toggled.getPixelAt (150, 252), accentYellow));
    EXPECT_TRUE (near (toggled.getPixelAt (vst3Inside.x, vst3Inside.y), over (accentOrange, 0xE6)));
}

TEST_F (MainViewDrawing, TheSuccessScreenReplacesTheTilesAndSelectAll)
{
    MainComponent view (folders);
    // The flag is set directly, so the success screen is painted without any install having run.
    view.installDone = true;
    const auto image = render (view);

    EXPECT_TRUE (near (image.getPixelAt (vst3Inside.x, vst3Inside.y), darkBackground));
    EXPECT_TRUE (near (image.getPixelAt (aaxInside.x, aaxInside.y), darkBackground));
    EXPECT_TRUE (near (image.getPixelAt (468, 136), darkBackground));
    // anyPixel is used because the picture and the text are drawn somewhere inside these areas,
    // not at a fixed point.
    EXPECT_TRUE (anyPixel (image, { 96, 240, 408, 84 }, accentGreen)) << "the green picture";
    EXPECT_TRUE (anyPixel (image, { 24, 330, 552, 66 }, brightText)) << "SUCCESS!";
    EXPECT_TRUE (near (image.getPixelAt (520, 470), over (mutedText, 0x80))) << "INSTALL stays drawn";
}

TEST_F (MainViewDrawing, AFailedInstallShowsTheWarningAndTheFailedFormats)
{
    MainComponent view (folders);
    view.installDone = true;
    // A non-empty failedFormats turns the finished screen into the warning variant, with no green
    // picture and no bright text.
    view.failedFormats = { "VST3", "AAX" };
    const auto image = render (view);

    EXPECT_FALSE (anyPixel (image, { 96, 240, 408, 84 }, accentGreen));
    EXPECT_TRUE (anyPixel (image, { 96, 240, 408, 84 }, juce::Colour (232, 138, 38))) << "the warning picture";
    EXPECT_TRUE (anyPixel (image, { 24, 330, 552, 66 }, accentOrange)) << "the FAILED line";
    EXPECT_FALSE (anyPixel (image, { 24, 330, 552, 66 }, brightText));
}

TEST_F (MainViewDrawing, RecolouredPicturesAreRestoredAfterEachPaint)
{
    MainComponent view (folders);

    // Paints the picture into a transparent 200 by 200 image and returns the opaque colour that
    // covers the most pixels.
    const auto colourOf = [] (juce::Drawable& picture)
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        picture.drawWithin (g, { 0.0f, 0.0f, 200.0f, 200.0f }, juce::RectanglePlacement::centred, 1.0f);

        // The most frequent opaque colour is the picture's ink.
        std::map<juce::uint32, int> counts;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() == 0xFF)
                    ++counts[image.getPixelAt (x, y).getARGB()];

        return juce::Colour (std::max_element (counts.begin(), counts.end(),
                                               [] (auto& a, auto& b) { return a.second < b.second; })->first);
    };

    // Both states are checked because each paints different pictures; after either paint the logo
    // must be back to black and the install icon back to iconInk.
    for (auto done : { false, true })
    {
        view.installDone = done;
        render (view);
        EXPECT_EQ (colourOf (*view.logoIcon), juce::Colours::black) << done;
        EXPECT_EQ (colourOf (*view.installIcon), iconInk) << done;
    }
}

// Every paint reads the installed plug-in files; a pipe in the place of one must
// neither hold the window up nor pass for a plug-in with a version.
TEST_F (MainViewDrawing, APipeInPlaceOfThePluginFileIsPaintedAsInstalledWithoutAVersion)
{
    const auto clap = installFolder (1).getChildFile ("Orvik.clap");
    ASSERT_TRUE (clap.deleteFile());
    // A named pipe now stands where the CLAP file was. Opening it for reading would wait for a
    // writer, so a paint that did so would never finish.
    ASSERT_EQ (::mkfifo (clap.getFullPathName().toRawUTF8(), 0644), 0);

    MainComponent view (folders);
    const auto image = render (view);
    EXPECT_TRUE (near (image.getPixelAt (clapInside.x, clapInside.y), over (accentBlue, 0xE6)));

    // The second paint records its drawing calls instead of pixels, so the text that was drawn can
    // be read back.
    dravel::test::RecordingContext context (view.getLocalBounds());
    {
        juce::Graphics g (context);
        view.paint (g);
    }

    const auto tile = button (view, "CLAP")->getBounds().toFloat();
    juce::StringArray texts;

    // Only runs that start inside the CLAP tile's bounds are kept.
    for (const auto& run : context.runs())
        if (tile.contains (run.start))
            texts.add (run.text);

    // Exactly these two runs: the tile still shows as installed, but no version text is drawn for
    // it.
    EXPECT_EQ (texts, juce::StringArray ({ "CLAP", "INSTALLED" }));
}

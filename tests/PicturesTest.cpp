#include "look_and_feel/Palette.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace
{

std::unique_ptr<juce::Drawable> load (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Drawn as the main view draws its pictures: scaled to fit and centred.
juce::Image render (juce::Drawable& picture, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    picture.drawWithin (g, { 0.0f, 0.0f, (float) width, (float) height }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++count;

    return count;
}

bool isShadeOf (juce::Colour pixel, juce::Colour ink)
{
    return std::abs (pixel.getRed() - ink.getRed()) <= 2
        && std::abs (pixel.getGreen() - ink.getGreen()) <= 2
        && std::abs (pixel.getBlue() - ink.getBlue()) <= 2;
}

// Shows a hidden group together with its shapes, which inherit its hiding.
void reveal (juce::Component& component)
{
    component.setVisible (true);

    for (auto* child : component.getChildren())
        reveal (*child);
}

TEST (PicturesTest, FormatPicturesShowOnlyTheirShownGroup)
{
    const std::pair<const char*, std::pair<const char*, int>> pictures[] = {
        { "icon_vst3.svg", { BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize } },
        { "icon_clap.svg", { BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize } },
        { "icon_aax.svg",  { BinaryData::icon_aax_svg,  BinaryData::icon_aax_svgSize } },
    };

    // 32 x 32 view box drawn at 64 pixels: the drawing stays clear of the top
    // strip (view-box rows 0 to 3), where only the hidden variants paint.
    constexpr int side = 64;
    const juce::Rectangle<int> topStrip (0, 0, side, 6);

    for (const auto& [name, bytes] : pictures)
    {
        SCOPED_TRACE (name);
        auto picture = load (bytes.first, bytes.second);
        ASSERT_NE (picture, nullptr);

        // The invisible full-size rectangle keeps every format picture the same size on screen.
        EXPECT_EQ (picture->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 32.0f, 32.0f));

        const auto shown = render (*picture, side, side);
        EXPECT_GT (paintedPixels (shown, shown.getBounds()), 0);
        EXPECT_EQ (paintedPixels (shown, topStrip), 0);

        // The same picture with its hidden groups let through does paint the strip,
        // so the empty strip above is the styling at work, not an empty picture.
        int hiddenGroups = 0;

        for (auto* child : picture->getChildren())
        {
            if (! child->isVisible())
            {
                reveal (*child);
                ++hiddenGroups;
            }
        }

        EXPECT_GT (hiddenGroups, 0);
        const auto everything = render (*picture, side, side);
        EXPECT_GT (paintedPixels (everything, topStrip), 0);
    }
}

TEST (PicturesTest, RecolouringReachesExactlyTheBlackPictures)
{
    const auto mailInk = juce::Colour (29, 29, 27);
    using Swap = std::pair<juce::Colour, juce::Colour>;

    struct Case
    {
        const char* name;
        const char* data;
        int size;
        std::vector<Swap> swaps;    // in the order the program makes them
        juce::Colour expected;
    };

    const Case cases[] = {
        { "vst3 tile", BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize, { { juce::Colours::black, iconInk } }, iconInk },
        { "clap tile", BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize, { { juce::Colours::black, iconInk } }, iconInk },
        { "aax tile", BinaryData::icon_aax_svg, BinaryData::icon_aax_svgSize, { { juce::Colours::black, iconInk } }, iconInk },
        { "install", BinaryData::icon_install_svg, BinaryData::icon_install_svgSize, { { juce::Colours::black, iconInk } }, iconInk },
        { "success", BinaryData::icon_install_svg, BinaryData::icon_install_svgSize,
          { { juce::Colours::black, iconInk }, { iconInk, accentGreen } }, accentGreen },
        { "chat", BinaryData::icon_discord_svg, BinaryData::icon_discord_svgSize, { { juce::Colours::black, iconInk } }, iconInk },
        { "mail keeps its near-black", BinaryData::icon_mail_svg, BinaryData::icon_mail_svgSize,
          { { juce::Colours::black, iconInk } }, mailInk },
        { "logo", BinaryData::logo_morvane_svg, BinaryData::logo_morvane_svgSize, { { juce::Colours::black, brightText } }, brightText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto picture = load (c.data, c.size);
        ASSERT_NE (picture, nullptr);

        for (const auto& [from, to] : c.swaps)
            picture->replaceColour (from, to);

        // Edge pixels blend with the background; every fully covered one must be the ink.
        // Where two shapes' edges overlap, their blend can be a step off in each channel.
        const auto image = render (*picture, 128, 128);
        int solid = 0, wrong = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel.getAlpha() == 0xff)
                {
                    ++solid;

                    if (! isShadeOf (pixel, c.expected))
                        ++wrong;
                }
            }
        }

        EXPECT_GT (solid, 0);
        EXPECT_EQ (wrong, 0);
    }
}

TEST (PicturesTest, EveryCarriedPictureLoads)
{
    int pictures = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (! juce::String (BinaryData::originalFilenames[i]).endsWithIgnoreCase (".svg"))
            continue;

        SCOPED_TRACE (BinaryData::originalFilenames[i]);
        ++pictures;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        auto picture = load (data, size);
        ASSERT_NE (picture, nullptr);
        EXPECT_FALSE (picture->getDrawableBounds().isEmpty());
        const auto image = render (*picture, 64, 64);
        EXPECT_GT (paintedPixels (image, image.getBounds()), 0);
    }

    EXPECT_GT (pictures, 0);
}

} // namespace

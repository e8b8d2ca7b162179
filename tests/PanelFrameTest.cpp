/*
 * Checks the frame that the licence, support, settings and release-notes panels share: a hidden X
 * close button, placed from the panel's own unit, that takes the panel off its parent, is drawn
 * brighter under the mouse, and sits beside a title placed in units. everyPanel builds one of each
 * kind behind AnyPanel so the same loops can check all four. layOut, paintOf, click and MouseOn
 * come from the test support headers. The remaining tests cover the licence editor and the support
 * panel's missing title.
 */
#include "look_and_feel/Palette.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_settings.h"
#include "panels/panel_support.h"
#include "tests/support/PanelTesting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using dravel::test::MouseOn;

namespace
{
    // Each kind of panel, built as the main view builds it, behind one face.
    struct AnyPanel
    {
        // Owns the panel. closeButton and layOut both point into it and are valid only while owner
        // holds it.
        std::unique_ptr<juce::Component> owner;
        juce::TextButton* closeButton = nullptr;
        std::function<void (int width)> layOut;
    };

    template <typename Panel, typename... Args>
    AnyPanel makePanel (Args&&... args)
    {
        // MouseOn<Panel> exposes over and down, which the hover test sets by hand.
        auto panel = std::make_unique<MouseOn<Panel>> (std::forward<Args> (args)...);
        auto* raw = panel.get();
        // raw is taken before the unique_ptr moves into the struct; the heap object itself stays
        // put, so the captured pointer stays valid.
        return { std::move (panel), raw->closeButton.get(), [raw] (int width) { dravel::test::layOut (*raw, width); } };
    }

    std::vector<std::pair<const char*, AnyPanel>> everyPanel (const juce::File& settingsFile)
    {
        std::vector<std::pair<const char*, AnyPanel>> panels;
        panels.emplace_back ("licence", makePanel<panel_eula> (juce::String ("Terms.")));
        panels.emplace_back ("support", makePanel<panel_support>());
        panels.emplace_back ("settings", makePanel<panel_settings> (settingsFile, nullptr));
        panels.emplace_back ("release notes", makePanel<panel_changelog> (juce::String ("Notes\n- one"), juce::String ("Orvik")));
        return panels;
    }

    // Red channel above the background: how much ink a pixel holds.
    int inkOf (juce::Colour pixel)
    {
        // Negative for pixels darker than the background; callers count only positive ink.
        return pixel.getRed() - darkBackground.getRed();
    }
}

TEST (PanelFrameTest, EveryPanelPlacesItsCloseButtonFromItsOwnUnit)
{
    dravel::test::TempFolder temp;

    // The close button is 88u across, 1.5u down and 8u square. At 650 the 1.5u offset is 9.75 and
    // rounds to 10, and at 625 it is 9.375 and rounds to 9.
    const struct { int width; juce::Rectangle<int> expected; } cases[] = {
        { 600, { 528, 9, 48, 48 } },
        { 650, { 572, 10, 52, 52 } },   // 1.5u = 9.75
        { 625, { 550, 9, 50, 50 } },    // 1.5u = 9.375
    };

    for (auto& [kind, panel] : everyPanel (temp / "DravelSettings.txt"))
    {
        SCOPED_TRACE (kind);
        EXPECT_EQ (panel.closeButton->getName(), "X");
        EXPECT_TRUE (panel.closeButton->getButtonText().isEmpty());
        EXPECT_EQ (panel.closeButton->getAlpha(), 0.0f);
        EXPECT_TRUE (panel.closeButton->isVisible());
        EXPECT_EQ (panel.closeButton->getParentComponent(), panel.owner.get());

        for (const auto& c : cases)
        {
            panel.layOut (c.width);
            EXPECT_EQ (panel.closeButton->getBounds(), c.expected) << "width " << c.width;
        }
    }
}

TEST (PanelFrameTest, ClickingXTakesEachPanelOffItsParentAndKeepsItAlive)
{
    dravel::test::TempFolder temp;

    for (auto& [kind, panel] : everyPanel (temp / "DravelSettings.txt"))
    {
        SCOPED_TRACE (kind);
        juce::Component parent, sibling;
        parent.addAndMakeVisible (sibling);
        parent.addAndMakeVisible (*panel.owner);
        panel.layOut (600);

        // A SafePointer becomes null if its component is deleted, so a non-null pointer after the
        // click shows the panel was only detached.
        juce::Component::SafePointer<juce::Component> watch (panel.owner.get());
        dravel::test::click (*panel.closeButton);

        EXPECT_EQ (panel.owner->getParentComponent(), nullptr);
        EXPECT_EQ (parent.getNumChildComponents(), 1);
        EXPECT_EQ (parent.getChildComponent (0), &sibling);
        EXPECT_NE (watch.getComponent(), nullptr);

        // A closed panel still follows the unit and bounds it is given.
        panel.layOut (650);
        // Matches the 650 case of the placement test above.
        EXPECT_EQ (panel.closeButton->getBounds(), juce::Rectangle<int> (572, 10, 52, 52));
    }
}

TEST (PanelFrameTest, LicencePanelShowsTheTextEditableAndFollowsTheUnit)
{
    const juce::String text ("First paragraph.\nSecond paragraph.");
    panel_eula panel (text);

    ASSERT_EQ (panel.getNumChildComponents(), 2);
    EXPECT_EQ (panel.getChildComponent (0), panel.eulaEditor.get());
    EXPECT_EQ (panel.getChildComponent (1)->getName(), "X");

    auto& editor = *panel.eulaEditor;
    EXPECT_EQ (editor.getText(), text);
    EXPECT_TRUE (editor.isMultiLine());
    EXPECT_FALSE (editor.isReadOnly());
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), mutedText);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), darkBackground);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), darkBackground);

    dravel::test::layOut (panel, 600);
    // 4u, 12u, 92u and 80u at a unit of 6; at 650 these become 26, 78, 598 and 520.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (24, 72, 552, 480));

    dravel::test::layOut (panel, 650);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (26, 78, 598, 520));
}

TEST (PanelFrameTest, LicencePanelClosesForAnyOfItsButtons)
{
    juce::Component parent;
    panel_eula panel ("Terms.");
    parent.addAndMakeVisible (panel);

    juce::TextButton other ("ANYTHING");
    // The button is not one of the panel's own, yet the call still removes the panel from its
    // parent.
    panel.buttonClicked (&other);

    EXPECT_EQ (panel.getParentComponent(), nullptr);
}

TEST (PanelFrameTest, CloseButtonIsOpaqueUnderTheMouseAndHalfTransparentOtherwise)
{
    dravel::test::InstallerLookAndFeel lookAndFeel;
    MouseOn<panel_eula> panel ("Terms.");
    dravel::test::layOut (panel, 600);

    // Three paints of the same panel: mouse away, mouse over the button, then also pressed, set
    // through MouseOn's over and down.
    const auto away = dravel::test::paintOf (panel);
    panel.over = panel.closeButton.get();
    const auto over = dravel::test::paintOf (panel);
    panel.down = panel.closeButton.get();
    const auto pressed = dravel::test::paintOf (panel);

    // The whole button square, corners included: the circle sits 2 units inside it.
    const juce::Rectangle<int> square (528, 9, 48, 48);
    int strongest = 0, inkedPixels = 0;
    juce::Point<int> strongestAt;

    for (int y = square.getY(); y < square.getBottom(); ++y)
    {
        for (int x = square.getX(); x < square.getRight(); ++x)
        {
            const auto ink = inkOf (over.getPixelAt (x, y));

            if (ink > 0)
                ++inkedPixels;

            if (ink > strongest)
            {
                strongest = ink;
                strongestAt = { x, y };
            }

            // Half the ink wherever anything is drawn, to within rounding.
            EXPECT_NEAR (inkOf (away.getPixelAt (x, y)), ink * 0x80 / 0xFF, 2) << x << ", " << y;
            // Pressing draws exactly what hovering draws.
            EXPECT_EQ (pressed.getPixelAt (x, y), over.getPixelAt (x, y)) << x << ", " << y;
        }
    }

    // More than 100 inked pixels keeps the half-ink check from passing on an empty square, and the
    // strongest pixel must be within 2 per channel of mutedText.
    EXPECT_GT (inkedPixels, 100);
    EXPECT_LE (dravel::test::channelDistance (over.getPixelAt (strongestAt.x, strongestAt.y), mutedText), 2);

    // Nothing is drawn between the square's edge and the circle.
    for (int x = square.getX(); x < square.getRight(); ++x)
    {
        // Rows at the top, 10 below it, 11 above the bottom and at the bottom, taking only columns
        // outside 539 to 564, so the scan covers the corners and sides.
        for (int y : { square.getY(), square.getY() + 10, square.getBottom() - 11, square.getBottom() - 1 })
        {
            if (x < 539 || x > 564)
            {
                EXPECT_EQ (over.getPixelAt (x, y), darkBackground) << x << ", " << y;
            }
        }
    }
}

TEST (PanelFrameTest, TitleStartsFourUnitsInWithItsBaselineSixUnitsDown)
{
    dravel::test::InstallerLookAndFeel lookAndFeel;

    // At 613 both positions have a fraction above one half: they are cut, not rounded.
    const struct { int width; int lastInkedRow; int firstColumn; } cases[] = {
        { 600, 35, 24 },
        { 613, 35, 24 },
        { 650, 38, 26 },
    };

    // At 600 the baseline is 6u = 36, so the last inked row is 35, and the title starts at 4u =
    // 24. At 613, 36.78 and 24.52 are cut to 36 and 24, matching 600. At 650 they are 39 and 26.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        panel_eula panel ("Terms.");
        dravel::test::layOut (panel, c.width);
        const auto image = dravel::test::paintOf (panel);

        // Bright ink only: the title ("LICENSE AGREEMENT", capitals without descenders).
        int lowest = -1, leftmost = image.getWidth();

        // Only the top 12 units and the left half are scanned, which keeps the close button out; a
        // red channel above 0x90 counts as bright title ink.
        for (int y = 0; y < 12 * c.width / 100; ++y)
        {
            for (int x = 0; x < image.getWidth() / 2; ++x)
            {
                if (image.getPixelAt (x, y).getRed() > 0x90)
                {
                    lowest = std::max (lowest, y);
                    leftmost = std::min (leftmost, x);
                }
            }
        }

        EXPECT_EQ (lowest, c.lastInkedRow);
        // Up to 3 pixels of slack for the space to the left of the first glyph.
        EXPECT_GE (leftmost, c.firstColumn);
        EXPECT_LE (leftmost, c.firstColumn + 3);
    }
}

TEST (PanelFrameTest, SupportPanelDrawsNoTitle)
{
    dravel::test::InstallerLookAndFeel lookAndFeel;
    panel_support panel;
    dravel::test::layOut (panel, 600);
    const auto image = dravel::test::paintOf (panel);

    // 40 rows from the top and columns left of 520 stay clear of the close button, which starts at
    // 528.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 520; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), darkBackground) << x << ", " << y;
}

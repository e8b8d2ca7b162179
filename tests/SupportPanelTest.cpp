/*
 * Checks the support panel: three invisible hit-area buttons laid out from the layout unit, a mail
 * link composed from product, version, machine facts and address with its text percent-escaped,
 * and clicks that hand the chat invite or the mail link to the desktop. The last test checks what
 * the panel paints under each button for every mouse state. CapturedLinks replaces the desktop's
 * link handler for one test and records every URL it receives, so nothing leaves the process.
 */
#include "BuildSettings.h"
#include "look_and_feel/Palette.h"
#include "panels/panel_support.h"
#include "platform/DesktopLinks.h"
#include "tests/support/PanelTesting.h"

#include <gtest/gtest.h>

using dravel::test::MouseOn;

namespace
{
    // Collects what would have gone to the desktop, for as long as it lives.
    class CapturedLinks
    {
    public:
        // The handler stores each URL as a full string, query included, and reports success, so
        // the panel goes on as if the desktop had opened it.
        CapturedLinks()
        {
            dravel::DesktopLinks::setHandlerForTesting ([this] (const juce::URL& url)
            {
                opened.add (url.toString (true));
                return true;
            });
        }

        // Clears the handler when the capture ends, so it covers this one test only.
        ~CapturedLinks() { dravel::DesktopLinks::setHandlerForTesting ({}); }

        juce::StringArray opened;
    };

    // Reads the bytes as UTF-8, so the version's two non-ASCII bytes become one character that the
    // link must escape as two percent bytes.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }
}

TEST (SupportPanelTest, ButtonsAreHitAreasPlacedFromTheUnit)
{
    // The children are expected in this order, each with no text and zero alpha, so only the
    // panel's own painting shows.
    panel_support panel;

    const juce::StringArray names { "X", "DISCORD", "MAIL" };
    ASSERT_EQ (panel.getNumChildComponents(), names.size());

    for (int i = 0; i < names.size(); ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (panel.getChildComponent (i));
        ASSERT_NE (button, nullptr) << i;
        EXPECT_EQ (button->getName(), names[i]);
        EXPECT_TRUE (button->getButtonText().isEmpty());
        EXPECT_EQ (button->getAlpha(), 0.0f);
    }

    EXPECT_EQ (panel.getChildComponent (1), panel.discordButton.get());
    EXPECT_EQ (panel.getChildComponent (2), panel.mailButton.get());

    // At width 600 the unit is 6: each button is 10 units square at x 10 units, with discord at y
    // 15 units and mail at y 35 units; at 650 the unit is 6.5.
    const struct { int width; juce::Rectangle<int> discord, mail; } cases[] = {
        { 600, { 60, 90, 60, 60 }, { 60, 210, 60, 60 } },
        { 650, { 65, 98, 65, 65 }, { 65, 228, 65, 65 } },   // 97.5 and 227.5 go to even
    };

    for (const auto& c : cases)
    {
        // Sets the unit to one percent of the width before setting the bounds, the order the
        // panel's layout needs.
        dravel::test::layOut (panel, c.width);
        EXPECT_EQ (panel.discordButton->getBounds(), c.discord) << c.width;
        EXPECT_EQ (panel.mailButton->getBounds(), c.mail) << c.width;
    }
}

TEST (SupportPanelTest, SupportMailLinkCarriesSubjectAndBodyEscaped)
{
    // Each case fixes the body's line order (product, operating system, device, CPU, a blank line,
    // the prompt), with lines ending in %0A and spaces as %20.
    const struct
    {
        const char* what;
        juce::String product, version;
        dravel::SystemFacts facts;
        juce::String address, expected;
    } cases[] = {
        { "a typical machine",
          "Orvik", "1.4.0",
          { "Windows 11 (10.0)", "Desktop-PC", "Intel(R) Core(TM) i7-9700 CPU @ 3.00GHz" },
          "support@morvane.example",
          "mailto:support@morvane.example?subject=Orvik%20help&body="
          "Product%3A%20Orvik%201.4.0%0A"
          "Operating%20System%3A%20Windows%2011%20(10.0)%0A"
          "Device%3A%20Desktop-PC%0A"
          "CPU%3A%20Intel(R)%20Core(TM)%20i7-9700%20CPU%20%40%203.00GHz%0A"
          "%0A"
          "Your%20problem%2C%20and%20the%20steps%20to%20recreate%20it%2C%20if%20possible%3A%0A" },

        { "no processor model, and text that would break the link unescaped",
          "Orvik_Pro", utf8 ("2.0 \xce\xb2"),
          { "Linux", "a&b=c+d~e?f#g", "" },
          "help@maker.example",
          "mailto:help@maker.example?subject=Orvik_Pro%20help&body="
          "Product%3A%20Orvik_Pro%202.0%20%CE%B2%0A"
          "Operating%20System%3A%20Linux%0A"
          "Device%3A%20a%26b%3Dc%2Bd~e%3Ff%23g%0A"
          "CPU%3A%20%0A"
          "%0A"
          "Your%20problem%2C%20and%20the%20steps%20to%20recreate%20it%2C%20if%20possible%3A%0A" },
    };

    // The second case shows an empty CPU still yields its labelled line, and that &, =, +, ? and #
    // are escaped while ~ is not.
    for (const auto& c : cases)
        EXPECT_EQ (panel_support::supportMailLink (c.product, c.version, c.facts, c.address), c.expected) << c.what;
}

TEST (SupportPanelTest, DiscordAndMailHandTheirLinksToTheDesktop)
{
    // Made before the panel and destroyed after it, so every link the panel opens lands here.
    CapturedLinks links;
    panel_support panel;
    panel.productName = "Orvik";
    panel.productVersion = "1.4.0";
    // Laid out first because click presses at the button's centre, taken from its bounds.
    dravel::test::layOut (panel, 600);

    dravel::test::click (*panel.discordButton);
    ASSERT_EQ (links.opened.size(), 1);
    EXPECT_EQ (links.opened[0], juce::String (dravel::build::chatInviteLink));

    dravel::test::click (*panel.mailButton);
    ASSERT_EQ (links.opened.size(), 2);
    // The prefix check reports a readable link before the exact comparison below.
    EXPECT_TRUE (links.opened[1].startsWith (juce::String ("mailto:") + dravel::build::supportAddress
                                             + "?subject=Orvik%20help&body=Product%3A%20Orvik%201.4.0%0A"))
        << links.opened[1];
    // The clicked link equals the one composed from this machine's facts and the build's support
    // address.
    EXPECT_EQ (links.opened[1], panel_support::supportMailLink ("Orvik", "1.4.0", dravel::SystemFacts::ofThisMachine(),
                                                                dravel::build::supportAddress));

    // Composed afresh at each click, from the values of that moment.
    panel.productName = "Other";
    dravel::test::click (*panel.mailButton);
    ASSERT_EQ (links.opened.size(), 3);
    EXPECT_TRUE (links.opened[2].contains ("?subject=Other%20help&")) << links.opened[2];
}

TEST (SupportPanelTest, ButtonsWithOtherNamesDoNothing)
{
    CapturedLinks links;
    juce::Component parent;
    panel_support panel;
    parent.addAndMakeVisible (panel);

    // Each name differs from a handled one by case, a trailing space, an extra letter or being
    // empty, or is a name other panels use.
    for (auto* name : { "discord", "MAIL ", "XX", "", "EULA", "BROWSE0" })
    {
        juce::TextButton stranger (name);
        // Called directly, since these buttons belong to no component and cannot be clicked.
        panel.buttonClicked (&stranger);
    }

    EXPECT_TRUE (links.opened.isEmpty());
    // The panel must still be in its parent after every unmatched name.
    EXPECT_EQ (panel.getParentComponent(), &parent);
}

TEST (SupportPanelTest, LinkButtonsFollowTheMouseAndKeepTheirIconInside)
{
    // Installed before the panel is drawn, so painting uses the installer's look and feel.
    dravel::test::InstallerLookAndFeel lookAndFeel;
    MouseOn<panel_support> panel;
    dravel::test::layOut (panel, 600);

    // Each icon area leaves 12 pixels of the 60-pixel button on every side at width 600.
    const struct { const char* what; juce::TextButton* button; juce::Rectangle<int> iconArea; juce::Colour darkestInk; } buttons[] = {
        // Black becomes the icon ink; the mail picture's own near-black stays.
        { "discord", panel.discordButton.get(), { 72, 102, 36, 36 }, iconInk },
        { "mail", panel.mailButton.get(), { 72, 222, 36, 36 }, juce::Colour (29, 29, 27) },
    };

    // Pressing wins over hovering: both down rows expect the accent fill whether or not the mouse
    // is over.
    const struct { bool over, down; juce::Colour fill; } states[] = {
        { false, false, mutedText.withAlpha ((juce::uint8) 0x80) },
        { true, false, mutedText.withAlpha ((juce::uint8) 0xBF) },
        { true, true, accentGreen },
        { false, true, accentGreen },
    };

    for (const auto& b : buttons)
    {
        for (const auto& s : states)
        {
            SCOPED_TRACE (juce::String (b.what) + (s.over ? " over" : "") + (s.down ? " down" : ""));
            // MouseOn reports these buttons as hovered and pressed, since no real mouse reaches a
            // windowless component.
            panel.over = s.over ? b.button : nullptr;
            panel.down = s.down ? b.button : nullptr;
            const auto image = dravel::test::paintOf (panel);
            // The expected colour is the state's fill composited over the dark background.
            const auto fill = darkBackground.overlaidWith (s.fill);

            // Only fill between the button's edge and the icon's area, corners aside.
            const auto bounds = b.button->getBounds();
            int darkest = 255;

            // Skips 6 pixels at each edge so rounded corners are not compared against the flat
            // fill.
            for (int y = bounds.getY() + 6; y < bounds.getBottom() - 6; ++y)
            {
                for (int x = bounds.getX() + 6; x < bounds.getRight() - 6; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);

                    // Inside the icon only the darkest red is kept; everywhere else must be within
                    // 2 of the fill on every channel.
                    if (b.iconArea.contains (x, y))
                        darkest = std::min (darkest, (int) pixel.getRed());
                    else
                        ASSERT_LE (dravel::test::channelDistance (pixel, fill), 2) << x << ", " << y;
                }
            }

            // The darkest red must equal the expected ink's red, as the black-to-ink and
            // near-black cases show.
            EXPECT_EQ (darkest, b.darkestInk.getRed());
        }
    }
}

/*
 * Builds the support panel from two icon hit areas, one for the chat invite and one for a prepared
 * support e-mail, plus a paragraph about the installer. The constructor loads the icons and
 * creates the buttons. resized() places them, and paint() draws both channels through paintChannel
 * and then the about text. buttonClicked routes on the button's name. supportMailLink is static,
 * so the link can be built from any given facts without asking this machine.
 */
#include "panels/panel_support.h"

#include "BuildSettings.h"
#include "look_and_feel/Palette.h"
#include "main_view/HitArea.h"
#include "platform/DesktopLinks.h"

#include <BinaryData.h>

namespace
{
    const juce::String installerVersion ("1.3.0");

    // Returns null when the data cannot be read as an image; paintChannel then draws the rounded
    // button without an icon.
    std::unique_ptr<juce::Drawable> loadIcon (const char* data, int size)
    {
        auto icon = juce::Drawable::createFromImageData (data, (size_t) size);

        // Only exact black changes; a picture drawn in a near-black keeps its own ink.
        if (icon != nullptr)
            icon->replaceColour (juce::Colours::black, iconInk);

        return icon;
    }
}

panel_support::panel_support()
{
    discordIcon = loadIcon (BinaryData::icon_discord_svg, BinaryData::icon_discord_svgSize);
    mailIcon = loadIcon (BinaryData::icon_mail_svg, BinaryData::icon_mail_svgSize);

    createCloseButton();
    // These names must match the strings that buttonClicked compares against.
    dravel::HitArea::create (discordButton, "DISCORD", *this, *this);
    dravel::HitArea::create (mailButton, "MAIL", *this, *this);
}

panel_support::~panel_support() = default;

void panel_support::resized()
{
    const auto u = layoutUnit;
    placeCloseButton();
    // The headings are painted at 7u and 27u, so each button sits just under its heading. With u =
    // 5 the Discord button is at (50, 75) and the mail button is at (50, 175), both 50 by 50.
    discordButton->setBounds (juce::roundToInt (10.0f * u), juce::roundToInt (15.0f * u),
                              juce::roundToInt (10.0f * u), juce::roundToInt (10.0f * u));
    mailButton->setBounds (juce::roundToInt (10.0f * u), juce::roundToInt (35.0f * u),
                           juce::roundToInt (10.0f * u), juce::roundToInt (10.0f * u));
}

// One way to reach the maker: a heading, the icon button below it and a text
// beside the button.
void panel_support::paintChannel (juce::Graphics& g, const juce::String& heading, float headingTop,
                                  const juce::Button& button, juce::Drawable* icon, const juce::String& text)
{
    const auto u = layoutUnit;

    g.setFont (5.0f * u);
    g.setColour (brightText);
    g.drawText (heading, juce::Rectangle<float> (10.0f * u, headingTop, 80.0f * u, 10.0f * u),
                juce::Justification::centredLeft, true);

    // The layers are painted in order: the fill first, then the icon 2u inside the fill's edge,
    // then the text beside the button.
    const auto area = button.getBounds().toFloat();
    g.setColour (buttonFill (button));
    g.fillRoundedRectangle (area, u);

    if (icon != nullptr)
        icon->drawWithin (g, area.reduced (2.0f * u), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (mutedText);
    g.setFont (3.0f * u);
    // The text box starts 12u right of the button's left edge, which is 2u past its 10u width. It
    // is top-aligned with the button and wraps to at most 20 lines.
    g.drawFittedText (text,
                      { juce::roundToInt ((float) button.getX() + 12.0f * u), button.getY(),
                        juce::roundToInt (70.0f * u), juce::roundToInt (30.0f * u) },
                      juce::Justification::topLeft, 20);
}

void panel_support::paint (juce::Graphics& g)
{
    const auto u = layoutUnit;

    // An empty title: this panel's headings come from paintChannel instead.
    paintFrame (g, {});

    paintChannel (g, "DISCORD", 7.0f * u, *discordButton, discordIcon.get(),
                  "The Morvane Discord is a vibrant community of musicians and producers, and this is the "
                  "fastest way to get answers to simple questions. Just join and drop in the appropriate channel. ");

    paintChannel (g, "E-MAIL", 27.0f * u, *mailButton, mailIcon.get(),
                  "If you have more complicated questions, or matters that need to remain private, "
                  "concerning account information, etc., feel free to email us.");

    g.setFont (3.0f * u);
    g.setColour (mutedText);
    g.drawText ("ABOUT MORVANE DRAVEL", juce::Rectangle<float> (10.0f * u, 57.0f * u, 80.0f * u, 10.0f * u),
                juce::Justification::centredLeft, true);
    // The paragraph starts 8u below the top of the heading's 10u box, which begins at 57u.
    g.drawFittedText ("The Morvane Dravel v" + installerVersion
                          + " cross-platform installater. \nFeel free to drop us a line if you have any "
                            "suggestions or questions concerning its use.",
                      { juce::roundToInt (10.0f * u), juce::roundToInt (57.0f * u + 8.0f * u),
                        juce::roundToInt (80.0f * u), juce::roundToInt (30.0f * u) },
                      juce::Justification::topLeft, 20);
}

void panel_support::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    // A name that matches none of the three does nothing.
    if (name == "X")
        closePanel();
    else if (name == "DISCORD")
        dravel::DesktopLinks::open (juce::URL (dravel::build::chatInviteLink));
    else if (name == "MAIL")
        dravel::DesktopLinks::open (juce::URL (supportMailLink (productName, productVersion,
                                                                dravel::SystemFacts::ofThisMachine(),
                                                                dravel::build::supportAddress)));
}

juce::String panel_support::supportMailLink (const juce::String& product,
                                             const juce::String& version,
                                             const dravel::SystemFacts& facts,
                                             const juce::String& supportAddress)
{
    // For product "Foo" and version "2", the body begins "Product: Foo 2" and ends with the prompt
    // line, left open for the user.
    const auto body = "Product: " + product + " " + version + "\n"
                    + "Operating System: " + facts.operatingSystem + "\n"
                    + "Device: " + facts.device + "\n"
                    + "CPU: " + facts.cpuModel + "\n"
                    + "\n"
                    + "Your problem, and the steps to recreate it, if possible:\n";
    const auto subject = product + " help";

    // Subject and body are escaped as parameters, so a '&' in the product name or the facts cannot
    // end a field early. The address itself goes in unescaped.
    return "mailto:" + supportAddress
         + "?subject=" + juce::URL::addEscapeChars (subject, true)
         + "&body=" + juce::URL::addEscapeChars (body, true);
}

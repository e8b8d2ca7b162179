/*
 * Checks how the main installer view starts, what children it creates, how it picks the first
 * format ticks, what its destructor removes and how it lays itself out. Each fixture test builds a
 * MainComponent from the fixture's folders, sometimes after planting bundle files or a settings
 * file under the temporary tree first, and then reads the view's public fields and child bounds.
 * The layout test resizes one view through several square widths, so it relies on every resize
 * recomputing layoutUnit and rounding each child's coordinates again.
 */
#include <gtest/gtest.h>

#include "BuildSettings.h"
#include "look_and_feel/Palette.h"
#include "main_view/MainComponent.h"
#include "tests/support/MainViewFixture.h"

namespace
{
    using MainComponentTest = dravel::test::MainViewFixture;
}

TEST_F (MainComponentTest, StartsWithTheProductConstantsAndDefaultFolders)
{
    MainComponent view (folders);

    EXPECT_EQ (view.lastModifierFlags, 0);
    EXPECT_FLOAT_EQ (view.layoutUnit, 6.0f);
    EXPECT_EQ (view.productName, "Orvik");
    EXPECT_EQ (view.productVersion, "1.4.0");
    EXPECT_EQ (view.platformSuffix, " for Windows");
    EXPECT_EQ (view.productPageUrl.toString (false), dravel::build::productPageUrl);
    EXPECT_EQ (view.manualUrl.toString (false), dravel::build::manualUrl);
    EXPECT_EQ (view.settingsFolder, folders.commonApplicationData.getChildFile ("Morvane"));
    EXPECT_FALSE (view.shiftHeld);
    EXPECT_FALSE (view.installDone);

    // With no settings file, each of the three format folders is the fixture's default install
    // folder of the same index, in the order VST3, CLAP, AAX.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (view.formatFolders[i], installFolder (i));

    EXPECT_EQ (view.getWidth(), 600);
    EXPECT_EQ (view.getHeight(), 600);
}

TEST_F (MainComponentTest, ChildrenAreTransparentCaptionlessHitAreasThenTheHelpLine)
{
    MainComponent view (folders);

    // Order matters: child i must carry names[i], and the help label must come right after the
    // buttons as the last child.
    const juce::StringArray names { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES",
                                    "VST3", "CLAP", "AAX", "INSTALL", "SELECT_ALL" };
    ASSERT_EQ (view.getNumChildComponents(), names.size() + 1);

    for (int i = 0; i < names.size(); ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (view.getChildComponent (i));
        ASSERT_NE (button, nullptr) << i;
        EXPECT_EQ (button->getName(), names[i]);
        EXPECT_TRUE (button->getButtonText().isEmpty());
        // Zero alpha hides the buttons while leaving them visible, so they still take clicks over
        // the artwork painted beneath them.
        EXPECT_EQ (button->getAlpha(), 0.0f);
        EXPECT_TRUE (button->isVisible());
    }

    auto* label = dynamic_cast<juce::Label*> (view.getChildComponent (names.size()));
    ASSERT_EQ (label, view.helpLabel.get());
    EXPECT_EQ (label->getText(), "1.3.0");
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    // Half alpha (0x80) on the muted text colour.
    EXPECT_EQ (label->findColour (juce::Label::textColourId), mutedText.withAlpha ((juce::uint8) 0x80));
}

TEST_F (MainComponentTest, FormatsWhoseBundleExistsStartTicked)
{
    // A bundle folder and a stray file of the bundle's name both count.
    installFolder (0).getChildFile ("Orvik.vst3/Contents").createDirectory();
    installFolder (2).createDirectory();
    installFolder (2).getChildFile ("Orvik.aaxplugin").replaceWithText ("stray");

    MainComponent view (folders);

    // The CLAP folder was left empty, so its tick stays off while the other two are found.
    EXPECT_TRUE (view.formatSelected[0]);
    EXPECT_FALSE (view.formatSelected[1]);
    EXPECT_TRUE (view.formatSelected[2]);
}

TEST_F (MainComponentTest, FoldersNamedInTheSettingsFileDecideTheInitialTicks)
{
    // Each bundle lies only where the other folder set would find it: VST3's
    // in its named folder, CLAP's and AAX's in the defaults the file moved away.
    const juce::File named[] = { temp / "Named/VST3", temp / "Named/CLAP", temp / "Named/AAX" };
    named[0].getChildFile ("Orvik.vst3/Contents").createDirectory();
    installFolder (1).getChildFile ("Orvik.clap").create();
    installFolder (2).getChildFile ("Orvik.aaxplugin/Contents").createDirectory();
    writeSettings ({ { "VST3_Path", named[0] }, { "CLAP_Path", named[1] }, { "AAX_Path", named[2] } });

    MainComponent view (folders);

    // Each path read from the settings file replaces the default folder of that format.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (view.formatFolders[i], named[i]) << i;

    // Only VST3's bundle is in its named folder; CLAP's and AAX's bundles sit in the old defaults,
    // which are no longer searched.
    EXPECT_TRUE (view.formatSelected[0]);
    EXPECT_FALSE (view.formatSelected[1]);
    EXPECT_FALSE (view.formatSelected[2]);
}

TEST (MainComponentNames, OnlyTheFirstUnderscoreOfTheProductNameBecomesABlank)
{
    EXPECT_EQ (MainComponent::displayProductName ("Orvik"), "Orvik");
    // Only the first underscore is replaced; any later underscores are kept.
    EXPECT_EQ (MainComponent::displayProductName ("Orvik_Pro_X"), "Orvik Pro_X");
    EXPECT_EQ (MainComponent::displayProductName ("_x"), " x");
}

TEST_F (MainComponentTest, DestructionDeletesAScriptFileButLeavesAFolderOfThatName)
{
    const auto script = folders.temporary.getChildFile ("script.sh");
    folders.temporary.createDirectory();
    script.replaceWithText ("echo left behind");

    // The view is destroyed straight after it is built, so only its destructor can have removed
    // the file.
    std::make_unique<MainComponent> (folders).reset();
    EXPECT_FALSE (script.exists());

    // Second round: a directory now stands at the script's path and has to survive destruction.
    script.createDirectory();
    std::make_unique<MainComponent> (folders).reset();
    EXPECT_TRUE (script.isDirectory());
}

TEST_F (MainComponentTest, LayoutRoundsEachSinglePrecisionCoordinateOnce)
{
    // width is used for both sides; bounds lists only the children worth checking for that width,
    // and help is the expected help-label rectangle.
    struct Case
    {
        int width;
        std::map<juce::String, juce::Rectangle<int>> bounds;
        juce::Rectangle<int> help;
    };

    // At 600 the unit is 6, so EULA {24, 444, 96, 24} is 4u, 74u, 16u and 4u, and MANUAL sits 79u
    // down; at 650 INSTALL's 73.5u top is 477.75 and rounds to 478.
    const Case cases[] = {
        { 600, { { "EULA", { 24, 444, 96, 24 } }, { "MANUAL", { 24, 474, 96, 24 } },
                 { "WEBSITE", { 126, 444, 96, 24 } }, { "SUPPORT", { 126, 474, 96, 24 } },
                 { "SETTINGS", { 228, 444, 96, 24 } }, { "CHANGES", { 228, 474, 96, 24 } },
                 { "INSTALL", { 516, 441, 60, 60 } }, { "SELECT_ALL", { 462, 132, 114, 30 } },
                 { "VST3", { 24, 180, 270, 60 } }, { "CLAP", { 306, 180, 270, 60 } },
                 { "AAX", { 24, 252, 270, 60 } } },
          { 24, 540, 552, 18 } },
        // 136.5 and 513.5 go to the even neighbour.
        { 650, { { "EULA", { 26, 481, 104, 26 } }, { "MANUAL", { 26, 514, 104, 26 } },
                 { "WEBSITE", { 136, 481, 104, 26 } }, { "SUPPORT", { 136, 514, 104, 26 } },
                 { "SETTINGS", { 247, 481, 104, 26 } }, { "CHANGES", { 247, 514, 104, 26 } },
                 { "INSTALL", { 559, 478, 65, 65 } }, { "SELECT_ALL", { 500, 143, 124, 32 } },
                 { "VST3", { 26, 195, 292, 65 } }, { "CLAP", { 332, 195, 292, 65 } },
                 { "AAX", { 26, 273, 292, 65 } } },
          { 26, 585, 598, 20 } },
        { 625, { { "EULA", { 25, 462, 100, 25 } }, { "INSTALL", { 538, 459, 62, 62 } },
                 { "AAX", { 25, 262, 281, 62 } } },
          { 25, 562, 575, 19 } },
        // 605 * 0.01f is 6.0499997: 30u stays below 181.5 and 90u is exactly 544.5.
        { 605, { { "VST3", { 24, 181, 272, 60 } }, { "CLAP", { 309, 181, 272, 60 } } },
          { 24, 544, 557, 18 } },
        // 5u + 74u summed before rounding gives 481.9, so the second row sits at 482.
        { 610, { { "MANUAL", { 24, 482, 98, 24 } }, { "CHANGES", { 232, 482, 98, 24 } } },
          { 24, 549, 561, 18 } },
    };

    MainComponent view (folders);

    for (const auto& c : cases)
    {
        view.setSize (c.width, c.width);
        // The unit follows the new width on every resize.
        EXPECT_FLOAT_EQ (view.layoutUnit, (float) c.width * 0.01f);

        for (auto* child : view.getChildren())
        {
            // Children whose names the case does not list are skipped, so the shorter cases check
            // only the rectangles they name.
            if (c.bounds.count (child->getName()) > 0)
            {
                EXPECT_EQ (child->getBounds(), c.bounds.at (child->getName())) << c.width << " " << child->getName();
            }
        }

        EXPECT_EQ (view.helpLabel->getBounds(), c.help) << c.width;
        // The help font is 3 units tall, 18 pixels at width 600, the same as the label's height.
        EXPECT_FLOAT_EQ (view.helpLabel->getFont().getHeight(), 3.0f * view.layoutUnit) << c.width;
    }
}

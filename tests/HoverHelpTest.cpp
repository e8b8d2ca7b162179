#include "tests/support/MainViewFixture.h"

namespace
{
    using HoverHelp = dravel::test::MainViewFixture;
}

TEST_F (HoverHelp, EachButtonHasItsHintAndSelectAllLeavesTheTextAlone)
{
    MainComponent view (folders);

    const std::pair<const char*, const char*> hints[] = {
        { "EULA", "Click to read End-User License Agreement" },
        { "MANUAL", "Click to open product manual in your web browser" },
        { "WEBSITE", "Click to open product page on the Morvane website" },
        { "SUPPORT", "Email and Discord support" },
        { "SETTINGS", "Click to set the install folder for each format" },
        { "CHANGES", "Click to view release notes" },
        { "INSTALL", "Click to install selected. Shift-click to uninstall selected" },
        { "VST3", "Select to install VST3" },
    };

    for (const auto& [name, hint] : hints)
        EXPECT_EQ (view.helpTextFor (name), juce::String (hint)) << name;

    EXPECT_FALSE (view.helpTextFor ("SELECT_ALL").has_value());
    EXPECT_FALSE (view.helpTextFor ("eula").has_value()) << "names are compared whole and case-sensitively";

    // Shift turns the caption into UNINSTALL but not the hint.
    view.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (view.helpTextFor ("INSTALL"), juce::String ("Click to install selected. Shift-click to uninstall selected"));
}

TEST_F (HoverHelp, FormatHintsFollowTheBundleOnDiskAndTheCurrentFolder)
{
    MainComponent view (folders);
    EXPECT_EQ (view.helpTextFor ("AAX"), juce::String ("Select to install AAX"));

    // Any folder of the bundle's name counts, whatever it holds.
    installFolder (2).getChildFile ("Orvik.aaxplugin").createDirectory();
    EXPECT_EQ (view.helpTextFor ("AAX"), juce::String ("Select to update AAX to 1.4.0"));

    const auto elsewhere = temp / "elsewhere";
    view.formatFolders[2] = elsewhere;
    EXPECT_EQ (view.helpTextFor ("AAX"), juce::String ("Select to install AAX"));

    elsewhere.getChildFile ("Orvik.aaxplugin").create();
    EXPECT_EQ (view.helpTextFor ("AAX"), juce::String ("Select to update AAX to 1.4.0"));
}

TEST_F (HoverHelp, TheVersionShowsUntilAButtonIsLeftThenTheLineEmpties)
{
    MainComponent view (folders);
    EXPECT_EQ (view.helpLabel->getText(), "1.3.0");

    // No mouse is over any button here, as after the mouse has left one.
    view.buttonStateChanged (button (view, "EULA"));
    EXPECT_EQ (view.helpLabel->getText(), "");
}

// A settings file without the AAX key and with a relative CLAP path leaves both
// formats without a folder: they start unticked, and are offered an install even
// with a bundle where their names would land at the root. The product name, set
// after start-up, reaches from the root down into the test's own folder, where
// those bundles lie; the bundle itself is read at the root in FormatStateTest.
TEST_F (HoverHelp, AFormatWithoutAFolderStartsUntickedAndIsOfferedAnInstall)
{
    const auto settings = folders.commonApplicationData.getChildFile ("Morvane/DravelSettings.txt");
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settings.replaceWithText ("<Dravel_Settings VST3_Path=\"" + installFolder (0).getFullPathName()
                                           + "\" CLAP_Path=\"Relative/CLAP\"/>"));

    MainComponent view (folders);
    EXPECT_EQ (view.formatFolders[1], juce::File());
    EXPECT_EQ (view.formatFolders[2], juce::File());
    EXPECT_FALSE (view.formatSelected[1]);
    EXPECT_FALSE (view.formatSelected[2]);

    view.productName = temp.get().getFullPathName().substring (1) + "/Orvik";
    ASSERT_TRUE (juce::File().getChildFile (view.productName + ".clap").create().wasOk());
    ASSERT_TRUE (juce::File().getChildFile (view.productName + ".aaxplugin").createDirectory().wasOk());
    ASSERT_TRUE (installFolder (0).getChildFile (view.productName + ".vst3").createDirectory().wasOk());

    EXPECT_EQ (view.helpTextFor ("VST3"), juce::String ("Select to update VST3 to 1.4.0"));
    EXPECT_EQ (view.helpTextFor ("CLAP"), juce::String ("Select to install CLAP"));
    EXPECT_EQ (view.helpTextFor ("AAX"), juce::String ("Select to install AAX"));
}

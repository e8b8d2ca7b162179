/*
 * Checks how the main view hosts its page panels and hands links to the desktop, driving it
 * through the fixture's click helper and reading its panel pointers and fields directly. Each test
 * builds a MainComponent over the fixture's folders, opens pages by button name, and checks
 * placement with shows: a child of the view, visible, always on top and covering the view's
 * bounds. SetUp installs a link handler that only records addresses into opened, so no browser
 * starts, and TearDown restores the default by passing an empty handler. closeWithX drives a
 * panel's close path through the panel's own button listener.
 */
#include "BinaryData.h"
#include "BuildSettings.h"
#include "panels/ChangelogParser.h"
#include "platform/DesktopLinks.h"
#include "tests/support/MainViewFixture.h"

namespace
{
    // Counts the view's requests to repaint itself whole. Without a window
    // there is no peer to receive them; JUCE hands them to a component's
    // cached image first, whatever the view has or lacks on screen.
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        void paint (juce::Graphics&) override {}
        // Each whole-view repaint bumps requests; the settings test compares the count before and
        // after each callback, so only the difference matters.
        bool invalidateAll() override { ++requests; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}

        int requests = 0;
    };

    class PanelHosting : public dravel::test::MainViewFixture
    {
    protected:
        void SetUp() override
        {
            // The handler captures this fixture, so TearDown must clear it before the fixture goes
            // away; returning true reports the address as handled.
            dravel::DesktopLinks::setHandlerForTesting ([this] (const juce::URL& url)
            {
                // toString (true) keeps any query parameters, so the later comparison with the
                // configured addresses is on the full text.
                opened.add (url.toString (true));
                return true;
            });
        }

        void TearDown() override { dravel::DesktopLinks::setHandlerForTesting ({}); }

        // Finds the first child named X that is a Button and calls the panel's own buttonClicked
        // with it, as a click would, with no window or mouse events. The panel must be a
        // Button::Listener: the reference dynamic_cast throws std::bad_cast otherwise.
        static void closeWithX (juce::Component& panel)
        {
            for (auto* child : panel.getChildren())
                if (child->getName() == "X")
                    if (auto* x = dynamic_cast<juce::Button*> (child))
                        return dynamic_cast<juce::Button::Listener&> (panel).buttonClicked (x);

            // Reached only when no child named X is a Button; FAIL returns from this helper only,
            // so the calling test is marked failed but carries on.
            FAIL() << "the panel has no X";
        }

        static bool shows (MainComponent& view, juce::Component* panel)
        {
            // Null counts as not shown, so callers may pass a pointer that was never made or a
            // SafePointer whose panel was deleted.
            return panel != nullptr && panel->getParentComponent() == &view && panel->isVisible()
                   && panel->isAlwaysOnTop() && panel->getBounds() == view.getBounds();
        }

        juce::StringArray opened;
    };
}

// The unit follows the view's size: 6 at the default size here, 7 at 700 pixels and 6.5 at 650 in
// the tests below.
TEST_F (PanelHosting, EachPageOpensAFreshPanelAndDestroysTheOldOneOnlyThen)
{
    MainComponent view (folders);

    click (view, "EULA");
    // The SafePointer watches the first panel without owning it, so it turns null exactly when the
    // view deletes that panel.
    juce::Component::SafePointer<juce::Component> first (view.eulaPanel.get());
    ASSERT_TRUE (shows (view, first));
    EXPECT_FLOAT_EQ (view.eulaPanel->layoutUnit, 6.0f);

    // Closing only detaches the panel from the view; the next EULA click replaces the view's
    // pointer, which is what deletes the old panel.
    closeWithX (*first);
    EXPECT_NE (first.getComponent(), nullptr) << "closing keeps the panel";
    EXPECT_EQ (first->getParentComponent(), nullptr);

    click (view, "EULA");
    EXPECT_EQ (first.getComponent(), nullptr) << "reopening destroys the closed one";
    EXPECT_TRUE (shows (view, view.eulaPanel.get()));
}

// Each page kind has its own pointer on the view, so opening SUPPORT leaves the closed EULA panel
// held but detached, and SETTINGS and CHANGES can both be shown at once.
TEST_F (PanelHosting, PanelsOfDifferentKindsAreHeldSideBySide)
{
    MainComponent view (folders);

    click (view, "EULA");
    closeWithX (*view.eulaPanel);
    click (view, "SUPPORT");

    ASSERT_NE (view.eulaPanel, nullptr);
    EXPECT_EQ (view.eulaPanel->getParentComponent(), nullptr);
    EXPECT_TRUE (shows (view, view.supportPanel.get()));
    EXPECT_EQ (view.supportPanel->productName, "Orvik");
    EXPECT_EQ (view.supportPanel->productVersion, "1.4.0");

    click (view, "SETTINGS");
    click (view, "CHANGES");
    EXPECT_TRUE (shows (view, view.settingsPanel.get()));
    EXPECT_TRUE (shows (view, view.changelogPanel.get()));
    // JUCE paints later children over earlier ones, so the last child is the one in front.
    EXPECT_EQ (view.getChildren().getLast(), view.changelogPanel.get()) << "the newest panel is in front";
}

TEST_F (PanelHosting, APanelTakesTheCurrentUnitBeforeItsFirstLayout)
{
    MainComponent view (folders);
    // The size is set before the click, so the panel must read unit and bounds when it opens: 700
    // gives unit 7 and a 700 by 700 panel.
    view.setSize (700, 700);
    click (view, "SUPPORT");

    EXPECT_FLOAT_EQ (view.supportPanel->layoutUnit, 7.0f);
    EXPECT_EQ (view.supportPanel->getBounds(), juce::Rectangle<int> (0, 0, 700, 700));
}

TEST_F (PanelHosting, HeldPanelsFollowResizesButTheReleaseNotesKeepTheirLayout)
{
    MainComponent view (folders);
    click (view, "EULA");
    closeWithX (*view.eulaPanel);
    click (view, "SETTINGS");
    click (view, "CHANGES");

    // After 650, the closed EULA panel and the shown settings panel both get unit 6.5 and the full
    // bounds, while the changes panel keeps unit 6 and the 600 by 600 it had when it opened.
    view.setSize (650, 650);

    EXPECT_FLOAT_EQ (view.eulaPanel->layoutUnit, 6.5f);
    EXPECT_EQ (view.eulaPanel->getBounds(), juce::Rectangle<int> (0, 0, 650, 650));
    EXPECT_EQ (view.eulaPanel->getParentComponent(), nullptr) << "a closed panel stays out of view";
    EXPECT_FLOAT_EQ (view.settingsPanel->layoutUnit, 6.5f);
    EXPECT_EQ (view.settingsPanel->getBounds(), juce::Rectangle<int> (0, 0, 650, 650));
    EXPECT_FLOAT_EQ (view.changelogPanel->layoutUnit, 6.0f);
    EXPECT_EQ (view.changelogPanel->getBounds(), juce::Rectangle<int> (0, 0, 600, 600));
}

TEST_F (PanelHosting, LinksHandOverTheConfiguredAddressesAndChangeNothing)
{
    MainComponent view (folders);
    // Counted before the clicks, so any panel or child a link button added would show as a
    // difference.
    const auto children = view.getNumChildComponents();

    // Both addresses reach the recording handler in click order.
    click (view, "WEBSITE");
    click (view, "MANUAL");

    EXPECT_EQ (opened, juce::StringArray ({ dravel::build::productPageUrl, dravel::build::manualUrl }));
    EXPECT_EQ (view.getNumChildComponents(), children);
    EXPECT_EQ (view.helpLabel->getText(), "1.3.0");
}

TEST_F (PanelHosting, PagesStillWorkAfterTheInstall)
{
    MainComponent view (folders);
    // Every page button is clicked after INSTALL; only the two link buttons reach the handler, so
    // opened holds two addresses.
    click (view, "INSTALL");
    ASSERT_TRUE (view.installDone);

    for (auto* page : { "EULA", "SUPPORT", "SETTINGS", "CHANGES", "WEBSITE", "MANUAL" })
        click (view, page);

    EXPECT_NE (view.eulaPanel, nullptr);
    EXPECT_NE (view.supportPanel, nullptr);
    EXPECT_NE (view.settingsPanel, nullptr);
    EXPECT_TRUE (shows (view, view.changelogPanel.get()));
    EXPECT_EQ (opened.size(), 2);
}

TEST_F (PanelHosting, AFolderPickedInSettingsBecomesTheFormatsFolderAtOnce)
{
    MainComponent view (folders);
    click (view, "SETTINGS");

    const auto picked = temp / "picked/VST3 here";
    // Index 0 is the first format folder; the pick is stored at once, without creating or checking
    // the path.
    view.settingsPanel->applyPick (0, picked);

    EXPECT_EQ (view.formatFolders[0], picked);
    EXPECT_FALSE (picked.exists()) << "the folder is neither created nor tested";
    EXPECT_EQ (view.helpTextFor ("VST3"), juce::String ("Select to install VST3"));

    // The tile reads the new folder at the next paint, and INSTALL writes there.
    const auto plugin = picked.getChildFile ("Orvik.vst3/Contents/x86_64-win/Orvik.vst3");
    plugin.getParentDirectory().createDirectory();
    ASSERT_TRUE (juce::File (DRAVEL_FIXTURE_DIR).getChildFile ("orvik-1.3.9.0.dll").copyFileTo (plugin));
    // A plug-in file copied into the picked folder must change the tile's colour at (285, 200) on
    // the next render, which shows the tile reads the new folder.
    EXPECT_TRUE (near (render (view).getPixelAt (285, 200), over (accentOrange, 0xE6)));

    // With format 0 selected, INSTALL writes into the picked folder, reports no failure and leaves
    // the fixture's own installFolder (0) uncreated.
    view.formatSelected[0] = true;
    click (view, "INSTALL");
    EXPECT_TRUE (view.failedFormats.isEmpty());
    EXPECT_TRUE (picked.getChildFile ("Orvik.vst3/Contents/Resources/moduleinfo.json").existsAsFile());
    EXPECT_FALSE (installFolder (0).exists());
}

TEST_F (PanelHosting, SettingsShowsTheFileInTheMakersFolderAsItIsWhenOpened)
{
    // The view reads this first content at construction; formatFolders[0] still holds it after the
    // file is rewritten.
    const auto file = writeSettings ({ { "VST3_Path", temp / "Named/VST3" } });
    MainComponent view (folders);

    // Changed after start-up: the panel shows the file, not the view's folders.
    writeSettings ({ { "VST3_Path", temp / "Later/VST3" }, { "AAX_Path", temp / "Later/AAX" } });
    click (view, "SETTINGS");

    EXPECT_EQ (view.settingsPanel->settingsFile, file);
    EXPECT_EQ (view.settingsPanel->pathEditors[0]->getText(), (temp / "Later/VST3").getFullPathName());
    // Editor 1 has no key in the file and shows empty; editor 2 shows the AAX_Path value, so
    // editors follow format order rather than file order.
    EXPECT_EQ (view.settingsPanel->pathEditors[1]->getText(), "");
    EXPECT_EQ (view.settingsPanel->pathEditors[2]->getText(), (temp / "Later/AAX").getFullPathName());
    EXPECT_EQ (view.formatFolders[0], temp / "Named/VST3");
}

TEST_F (PanelHosting, ChangesShowsTheCarriedNotesUnderTheProductName)
{
    MainComponent view (folders);
    click (view, "CHANGES");

    std::vector<ChangelogEntry> expected;
    // The expected list comes from the same embedded CHANGELOG markdown through the same parser,
    // so the test checks the panel carries every entry in order, by type and text, without fixed
    // wording.
    dravel::ChangelogParser::parseMarkdown (juce::String::fromUTF8 (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize),
                                            expected);
    // More than two entries keeps the comparison from passing on an empty or near-empty changelog.
    ASSERT_GT (expected.size(), 2u);

    const auto& entries = view.changelogPanel->entries;
    ASSERT_EQ (entries.size(), expected.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].type, expected[i].type) << i;
        EXPECT_EQ (entries[i].text, expected[i].text) << i;
    }

    EXPECT_EQ (view.changelogPanel->productName, "Orvik");
}

TEST_F (PanelHosting, EverySettingsCallbackRepaintsButOnlyAFormatKeyChangesAFolder)
{
    MainComponent view (folders);
    // JUCE drops repaint requests from a hidden component, so without this no request would reach
    // the counter.
    view.setVisible (true);
    click (view, "SETTINGS");

    auto* counter = new RepaintCounter();
    // setCachedComponentImage takes ownership, so counter is not deleted here and stays valid
    // while view lives.
    view.setCachedComponentImage (counter);   // the view owns it from here

    const juce::File defaults[] = { view.formatFolders[0], view.formatFolders[1], view.formatFolders[2] };
    const auto picked = temp / "picked";

    struct Case
    {
        const char* key;
        int changedFormat;
    };

    // Keys match exactly: lower-case vst3_path, a non-path key and the empty key each repaint but
    // change no folder, and only AAX_Path changes index 2. The cases run in order on one view, so
    // the AAX case comes last and earlier ones are checked against the untouched defaults.
    for (const auto& c : { Case { "vst3_path", -1 }, Case { "Important_Note:", -1 }, Case { "", -1 },
                           Case { "AAX_Path", 2 } })
    {
        const auto before = counter->requests;
        view.settingsPanel->onPathChanged (c.key, picked.getFullPathName());

        EXPECT_GT (counter->requests, before) << c.key;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (view.formatFolders[i], i == c.changedFormat ? picked : defaults[i]) << c.key << " " << i;
    }
}

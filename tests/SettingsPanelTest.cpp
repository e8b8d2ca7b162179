/*
 * Tests a settings panel that shows three install-folder paths (VST3, CLAP, AAX), each in a
 * read-only field with a hidden browse button, and rewrites an XML settings file when a folder is
 * picked. The fixture builds each panel over a settings file in a temporary maker folder. It
 * records every key/path pair handed to the change callback, and every chooser launch instead of
 * opening a dialog. Tests cover child order and colours, reading keys exactly, unreadable files,
 * how the file is rewritten, failed writes, where browsing starts, ignored buttons, the rounding
 * of row bounds, and the painted browse fill.
 */
#include "look_and_feel/Palette.h"
#include "panels/panel_settings.h"
#include "tests/support/PanelTesting.h"
#include "tests/support/NoRoomToWrite.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


using dravel::test::MouseOn;
using dravel::test::NoRoomToWrite;

namespace
{
    // What fieldsOf returns when all three fields are empty.
    const juce::String emptyFields = "||";

    // Every rewritten file starts with this header followed by a blank line, all with CRLF line
    // endings.
    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    // A value as another installer on Windows stores it; read through juce::File
    // on this machine it would come back as something else.
    const juce::String storedVst3 = "C:\\Program Files\\Common Files\\VST3\\";

    // Reads raw bytes so comparisons see the exact header and line endings. For a missing file the
    // block stays empty and the result is an empty string.
    juce::String bytesOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data.toString();
    }

    class SettingsPanelTest : public ::testing::Test
    {
    protected:
        // One recorded call to launchChooser. The callback is kept so a test can later run it as
        // the chooser would when it closes.
        struct Launch
        {
            juce::FileChooser* chooser;
            int flags;
            panel_settings::ChooserCallback callback;
        };

        dravel::test::TempFolder temp;
        juce::File makerFolder = temp / "Morvane";
        juce::File settingsFile = makerFolder.getChildFile ("DravelSettings.txt");
        // Each (key, path) pair the panel reports, in order.
        std::vector<std::pair<juce::String, juce::String>> changes;
        std::vector<Launch> launches;

        void SetUp() override
        {
            // The settings file's parent must exist before any test writes the file.
            ASSERT_TRUE (makerFolder.createDirectory().wasOk());
        }

        void writeSettings (const juce::String& text)
        {
            // Plain text with no byte-order mark, and line endings left as given, so the file
            // holds exactly the text passed in.
            ASSERT_TRUE (settingsFile.replaceWithText (text, false, false, nullptr));
        }

        // Built as the main view builds it, with no dialog ever opening.
        std::unique_ptr<MouseOn<panel_settings>> openPanel()
        {
            auto panel = std::make_unique<MouseOn<panel_settings>> (settingsFile, [this] (const juce::String& key, const juce::String& path)
            {
                changes.emplace_back (key, path);
            });

            // Replacing launchChooser makes a browse click record the request instead of showing a
            // native dialog. The callback is moved into the record so it can still be run.
            panel->launchChooser = [this] (juce::FileChooser& chooser, int flags, panel_settings::ChooserCallback callback)
            {
                launches.push_back ({ &chooser, flags, std::move (callback) });
            };

            return panel;
        }

        // The three fields' texts, joined by "|".
        static juce::String fieldsOf (const panel_settings& panel)
        {
            juce::StringArray texts;

            // Walks the fields in row order, so an empty CLAP path gives the middle slot.
            for (auto& field : panel.pathEditors)
                texts.add (field->getText());

            return texts.joinIntoString ("|");
        }
    };
}

TEST_F (SettingsPanelTest, ChildrenAreTheCloseButtonThenAReadOnlyFieldAndBrowseButtonPerRow)
{
    auto panel = openPanel();

    // One close button plus a field and a browse button for each of the three rows.
    ASSERT_EQ (panel->getNumChildComponents(), 7);
    EXPECT_EQ (panel->getChildComponent (0), panel->closeButton.get());

    const juce::StringArray labels { "VST3", "CLAP", "AAX" };
    const juce::StringArray keys { "VST3_Path", "CLAP_Path", "AAX_Path" };
    ASSERT_EQ (panel->rows.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (panel->rows[i].label, labels[i]);
        EXPECT_EQ (panel->rows[i].key, keys[i]);

        auto& field = *panel->pathEditors[(size_t) i];
        // The children alternate from index 1: row i's field is child 1 + 2i and its browse button
        // is child 2 + 2i.
        EXPECT_EQ (panel->getChildComponent (1 + 2 * i), &field);
        EXPECT_TRUE (field.isReadOnly());
        EXPECT_FALSE (field.isCaretVisible());
        EXPECT_FALSE (field.isMultiLine());
        EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), iconInk);
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), mutedText.withAlpha ((juce::uint8) 0x4C));
        EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), mutedText);

        auto& browse = *panel->browseButtons[(size_t) i];
        EXPECT_EQ (panel->getChildComponent (2 + 2 * i), &browse);
        EXPECT_EQ (browse.getName(), "BROWSE" + juce::String (i));
        // The button has no text and is fully transparent; its caption and fill are painted by the
        // panel itself, as the last test checks.
        EXPECT_TRUE (browse.getButtonText().isEmpty());
        EXPECT_EQ (browse.getAlpha(), 0.0f);
    }
}

TEST_F (SettingsPanelTest, FieldsShowEachKeyExactlyAsStored)
{
    // "clap_path" differs in case, so it is not the CLAP key.
    writeSettings ("<Dravel_Settings Important_Note:=\"Hands off\" VST3_Path=\"" + storedVst3 + "\" clap_path=\"/elsewhere\"/>");

    auto panel = openPanel();
    // Only the exact VST3_Path key is read. Its trailing backslash survives because the string is
    // shown as stored, not passed through juce::File.
    EXPECT_EQ (fieldsOf (*panel), storedVst3 + "||");
}

TEST_F (SettingsPanelTest, WithoutAReadableFileFieldsStartEmptyAndPicksAreNotWritten)
{
    const struct { const char* what; std::function<void()> prepare; } setups[] = {
        { "no file", [] {} },
        { "malformed", [this] { writeSettings ("<Dravel_Settings VST3_Path=\"/a\" CLAP_Path=\"/b\" <"); } },
        { "empty", [this] { writeSettings (""); } },
        { "a folder in its place", [this] { settingsFile.getChildFile ("inside").createDirectory(); } },
    };

    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.what);
        // Each setup starts from nothing, so one setup's file or folder can't leak into the next.
        settingsFile.deleteRecursively();
        setup.prepare();
        // The "empty" setup leaves an existing zero-byte file. It reaches the final branch below
        // and is checked to stay empty, not to vanish.
        const auto before = settingsFile.existsAsFile() ? juce::String (bytesOf (settingsFile)) : juce::String();
        const auto existedAsFolder = settingsFile.isDirectory();
        changes.clear();

        auto panel = openPanel();
        EXPECT_EQ (fieldsOf (*panel), emptyFields);

        const auto pick = temp / "Picked CLAP";
        // Row 1 is CLAP. The pick is shown and reported even though the file could not be read.
        panel->applyPick (1, pick);

        EXPECT_EQ (fieldsOf (*panel), "|" + pick.getFullPathName() + "|");
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_EQ (changes[0].first, "CLAP_Path");
        EXPECT_EQ (changes[0].second, pick.getFullPathName());
        // Picking a folder only records its path; it never creates that folder.
        EXPECT_FALSE (pick.exists());

        // An unreadable file is never replaced. A folder stays a folder, an absent file is not
        // created, and any existing bytes are untouched.
        if (existedAsFolder)
            EXPECT_TRUE (settingsFile.isDirectory());
        else if (before.isEmpty() && ! settingsFile.existsAsFile())
            EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        else
            EXPECT_EQ (bytesOf (settingsFile), before);

        // The next panel reads the file again, and finds nothing new there.
        EXPECT_EQ (fieldsOf (*openPanel()), emptyFields);
    }
}

TEST_F (SettingsPanelTest, APickRewritesTheWholeFileWithTheKeySet)
{
    const auto pick = temp / "Picked";
    const auto p = pick.getFullPathName();

    // Continuation lines of a wrapped element start one blank past its name.
    const juce::String otherIndent = juce::String::repeatedString (" ", 6);

    // The expected texts show the file serialised afresh. The new key is appended, an existing key
    // is overwritten in place, the root's name and children are kept, and attributes wrap onto
    // aligned lines.
    const struct { const char* what; juce::String before; int row; juce::String after; } cases[] = {
        { "a missing key goes after the others",
          "<Dravel_Settings VST3_Path=\"" + storedVst3 + "\"/>", 1,
          declaration + "<Dravel_Settings VST3_Path=\"" + storedVst3 + "\" CLAP_Path=\"" + p + "\"/>\r\n" },

        { "a present key keeps its place, under any root name, children kept",
          "<Other AAX_Path=\"old\" VST3_Path=\"v\"><Keep a=\"1\"/></Other>", 2,
          declaration + "<Other AAX_Path=\"" + p + "\"\r\n" + otherIndent + " VST3_Path=\"v\">\r\n"
              "  <Keep a=\"1\"/>\r\n"
              "</Other>\r\n" },

        { "the folder already shown is written again",
          "<Dravel_Settings CLAP_Path=\"" + p + "\"/>", 1,
          declaration + "<Dravel_Settings CLAP_Path=\"" + p + "\"/>\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettings (c.before);
        changes.clear();

        auto panel = openPanel();
        panel->applyPick (c.row, pick);

        EXPECT_EQ (bytesOf (settingsFile), c.after);
        EXPECT_EQ (panel->pathEditors[(size_t) c.row]->getText(), p);
        ASSERT_EQ (changes.size(), 1u);
        EXPECT_EQ (changes[0].first, panel->rows[c.row].key);
        EXPECT_EQ (changes[0].second, p);
    }
}

TEST_F (SettingsPanelTest, AFailedWriteStillShowsAndHandsOnThePick)
{
    const juce::String before = "<Dravel_Settings VST3_Path=\"/old\"/>";
    writeSettings (before);
    auto panel = openPanel();
    const auto pick = temp / "Picked VST3";

    {
        // The pick is applied only while this object is alive; once it is destroyed, later reads
        // and writes are unaffected.
        NoRoomToWrite full;
        panel->applyPick (0, pick);
    }

    EXPECT_EQ (bytesOf (settingsFile), before);
    // Only the settings file remains in the folder, so the failed write left no extra file behind.
    EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (panel->pathEditors[0]->getText(), pick.getFullPathName());
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_EQ (changes[0], std::make_pair (juce::String ("VST3_Path"), pick.getFullPathName()));

    // A fresh panel reads the file again and finds only the old VST3 value.
    EXPECT_EQ (fieldsOf (*openPanel()), juce::String ("/old||"));
}

TEST_F (SettingsPanelTest, BrowseStartsAtTheShownFolderOnlyWhenItIsAFullPathToAFolder)
{
    const auto existing = temp / "Existing";
    ASSERT_TRUE (existing.createDirectory().wasOk());
    const auto notAFolder = temp / "plain.txt";
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));

    // Taken from the working folder, the relative path would name the existing folder.
    struct WorkingFolder
    {
        // Restores the working folder when the test ends, even if an ASSERT returns early.
        juce::File previous = juce::File::getCurrentWorkingDirectory();
        ~WorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    } restore;
    ASSERT_TRUE (temp.get().setAsCurrentWorkingDirectory());

    // Only the first case, a full path to an existing folder, sets a start folder. A file, a
    // missing path, a relative name and an empty value all give a default juce::File.
    const struct { int row; juce::String stored; const char* title; juce::File start; } cases[] = {
        { 0, existing.getFullPathName(), "Choose the VST3 install folder", existing },
        { 1, notAFolder.getFullPathName(), "Choose the CLAP install folder", {} },
        { 2, (temp / "Missing").getFullPathName(), "Choose the AAX install folder", {} },
        { 0, "Existing", "Choose the VST3 install folder", {} },
        { 1, "", "Choose the CLAP install folder", {} },
    };

    // Kept outside the loop so the last panel, and the chooser it owns, are still alive for the
    // callback run below.
    std::unique_ptr<MouseOn<panel_settings>> panel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        SCOPED_TRACE (c.stored);
        writeSettings ("<Dravel_Settings " + juce::StringArray { "VST3_Path", "CLAP_Path", "AAX_Path" }[c.row]
                       + "=\"" + c.stored + "\"/>");
        panel = openPanel();
        // Bounds are laid out first so the click lands on the button.
        dravel::test::layOut (*panel, 600);
        launches.clear();
        dravel::test::click (*panel->browseButtons[(size_t) c.row]);

        ASSERT_EQ (launches.size(), 1u);
        EXPECT_EQ (launches[0].chooser, panel->chooser.get());
        EXPECT_EQ (launches[0].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories);
        EXPECT_EQ (panel->lastChooserTitle, c.title);
        EXPECT_EQ (panel->lastChooserStart, c.start);
    }

    // A chooser that reports no folder, as after a cancel, changes nothing.
    const auto fileBefore = bytesOf (settingsFile);
    const auto fieldsBefore = fieldsOf (*panel);
    // The last launch is CLAP with an empty path. Its chooser has returned no result, so running
    // the callback should change nothing.
    launches.back().callback (*launches.back().chooser);

    EXPECT_EQ (fieldsOf (*panel), fieldsBefore);
    EXPECT_EQ (bytesOf (settingsFile), fileBefore);
    EXPECT_TRUE (changes.empty());
}

TEST_F (SettingsPanelTest, OnlyXAndBrowseButtonsAct)
{
    juce::Component parent;
    auto panel = openPanel();
    parent.addAndMakeVisible (*panel);

    // Names near "X" or "BROWSE<n>" that differ in case or length, plus unrelated names. None may
    // start a chooser or detach the panel.
    for (auto* name : { "x", "browse0", "BROWS", "SETTINGS", "" })
    {
        juce::TextButton stranger (name);
        panel->buttonClicked (&stranger);
    }

    EXPECT_TRUE (launches.empty());
    EXPECT_EQ (panel->chooser, nullptr);
    EXPECT_EQ (panel->getParentComponent(), &parent);
}

TEST_F (SettingsPanelTest, RowsFollowARunningTotalRoundedOncePerRow)
{
    auto panel = openPanel();

    // The expected values are fixed fractions of the width: top 0.16, step 0.065, height 0.05,
    // field x 0.22 and width 0.56, browse x 0.8 and width 0.16. At 600: 96, 96 + 39 = 135, 174,
    // with height 30.
    const struct { int width; int y[3]; int height, fieldX, fieldWidth, browseX, browseWidth; } cases[] = {
        { 600, { 96, 135, 174 }, 30, 132, 336, 480, 96 },
        { 650, { 104, 146, 188 }, 32, 143, 364, 520, 104 },   // 146.25, 188.5 and 32.5
        { 625, { 100, 141, 181 }, 31, 138, 350, 500, 100 },   // 140.625, 181.25; a rounded step would give 182
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        dravel::test::layOut (*panel, c.width);

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (panel->pathEditors[i]->getBounds(), juce::Rectangle<int> (c.fieldX, c.y[i], c.fieldWidth, c.height)) << i;
            EXPECT_EQ (panel->browseButtons[i]->getBounds(), juce::Rectangle<int> (c.browseX, c.y[i], c.browseWidth, c.height)) << i;
        }
    }
}

TEST_F (SettingsPanelTest, BrowseFillFollowsTheMouseWithADarkCaption)
{
    dravel::test::InstallerLookAndFeel lookAndFeel;
    auto panel = openPanel();
    dravel::test::layOut (*panel, 600);
    // Row 1's browse button, at (480, 135, 96, 30) at width 600.
    auto* browse = panel->browseButtons[1].get();   // (480, 135, 96, 30)

    // At rest the fill is muted at alpha 0x80, hovering raises it to 0xBF, and pressing gives
    // accentGreen whether or not the mouse is over the button.
    const struct { bool over, down; juce::Colour fill; } states[] = {
        { false, false, mutedText.withAlpha ((juce::uint8) 0x80) },
        { true, false, mutedText.withAlpha ((juce::uint8) 0xBF) },
        { true, true, accentGreen },
        { false, true, accentGreen },
    };

    for (const auto& s : states)
    {
        SCOPED_TRACE (juce::String (s.over ? "over " : "") + (s.down ? "down" : ""));
        // The panel's hover and press pointers are set directly, without any mouse events.
        panel->over = s.over ? browse : nullptr;
        panel->down = s.down ? browse : nullptr;
        const auto image = dravel::test::paintOf (*panel);
        // The expected pixel is the state's fill drawn over darkBackground.
        const auto fill = darkBackground.overlaidWith (s.fill);

        // Left of the caption: fill only.
        for (int y = 138; y < 162; ++y)
            ASSERT_LE (dravel::test::channelDistance (image.getPixelAt (484, y), fill), 2) << y;

        // The caption is dark on every fill. Its strokes are thinner than a
        // pixel, so its ink never quite reaches the background colour.
        int darkest = 255;

        // Scans the caption area of the button for its darkest red channel.
        for (int y = 135; y < 165; ++y)
            for (int x = 500; x < 556; ++x)
                darkest = std::min (darkest, (int) image.getPixelAt (x, y).getRed());

        // The caption's ink must come within 8 of the background's red on every fill.
        EXPECT_LE (darkest - darkBackground.getRed(), 8);

        // The other rows stay at rest.
        EXPECT_LE (dravel::test::channelDistance (image.getPixelAt (484, 111),
                                                  darkBackground.overlaidWith (mutedText.withAlpha ((juce::uint8) 0x80))), 2);
    }
}

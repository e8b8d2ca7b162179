/*
 * Drives the installer view through clicks and modifier-key changes, then checks on disk what it
 * installs, replaces or removes for three plug-in formats. The expected trees and failure names
 * show index 0 is VST3, 1 is CLAP and 2 is AAX. Each test builds a MainComponent over the
 * fixture's folders, ticks formats, clicks INSTALL and compares the install folders with fixed
 * trees gathered by filesBelow. Holding shift turns the same click into an uninstall. A failure is
 * reported per format in failedFormats while the other formats still complete, and a lock held by
 * another copy must make the whole run wait and then fail without touching anything.
 */
#include "BinaryData.h"
#include "main_view/InstallEngine.h"
#include "platform/MachineLock.h"
#include "tests/support/MainViewFixture.h"

namespace
{
    // Every file below a folder, as relative paths with forward slashes.
    std::set<juce::String> filesBelow (const juce::File& folder)
    {
        // A set keeps the paths sorted and unique, so two trees compare equal with == whatever
        // order the iterator visits entries in.
        std::set<juce::String> files;
        // The walk is recursive and yields folders as well as files, so an empty leftover folder
        // still shows up in a comparison.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            files.insert (entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/')
                          + (entry.isDirectory() ? "/" : ""));
        return files;
    }

    // These are the trees as filesBelow reports them, where a trailing slash marks a folder: the
    // VST3 bundle is eight entries, four of them folders, while CLAP is one plain file.
    const std::set<juce::String> vst3Tree { "Orvik.vst3/", "Orvik.vst3/desktop.ini", "Orvik.vst3/Plugin.ico",
                                            "Orvik.vst3/Contents/", "Orvik.vst3/Contents/Resources/",
                                            "Orvik.vst3/Contents/Resources/moduleinfo.json",
                                            "Orvik.vst3/Contents/x86_64-win/",
                                            "Orvik.vst3/Contents/x86_64-win/Orvik.vst3" };
    const std::set<juce::String> clapTree { "Orvik.clap" };
    const std::set<juce::String> aaxTree { "Orvik.aaxplugin/", "Orvik.aaxplugin/desktop.ini", "Orvik.aaxplugin/Plugin.ico",
                                           "Orvik.aaxplugin/Contents/", "Orvik.aaxplugin/Contents/x64/",
                                           "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" };

    class Install : public dravel::test::MainViewFixture
    {
    protected:
        // Sends the view a modifier change carrying either shift alone or no modifier, which is
        // how these tests switch the INSTALL click between installing and uninstalling.
        void holdShift (MainComponent& view, bool held)
        {
            view.modifierKeysChanged (juce::ModifierKeys (held ? juce::ModifierKeys::shiftModifier : 0));
        }

        // Every finished run must end in this state, whatever was ticked or failed: done, all
        // three ticks cleared, their buttons, select-all and install hidden, and every page button
        // shown.
        void expectFinalState (MainComponent& view)
        {
            EXPECT_TRUE (view.installDone);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_FALSE (view.formatSelected[i]);
                EXPECT_FALSE (view.formatButtons[i]->isVisible());
            }
            EXPECT_FALSE (view.selectAllButton->isVisible());
            EXPECT_FALSE (view.installButton->isVisible());
            for (auto& page : view.pageButtons)
                EXPECT_TRUE (page->isVisible());
        }
    };
}

TEST_F (Install, TicksToggleAndSelectAllNeverUnticks)
{
    MainComponent view (folders);

    // A format button toggles, so a second click on CLAP unticks it again.
    click (view, "CLAP");
    EXPECT_TRUE (view.formatSelected[1]);
    click (view, "CLAP");
    EXPECT_FALSE (view.formatSelected[1]);

    click (view, "VST3");
    // VST3 is already ticked, so the first select-all ticks the rest; the second leaves all three
    // ticked rather than clearing them.
    click (view, "SELECT_ALL");
    click (view, "SELECT_ALL");
    for (auto selected : view.formatSelected)
        EXPECT_TRUE (selected);
}

TEST_F (Install, OnlyShiftChangesStateAndTheFlagsFollowTheLowFourBits)
{
    MainComponent view (folders);
    using M = juce::ModifierKeys;

    // Neither ctrl nor alt with a mouse button may set shiftHeld.
    view.modifierKeysChanged (M (M::ctrlModifier));
    view.modifierKeysChanged (M (M::altModifier | M::leftButtonModifier));
    EXPECT_FALSE (view.shiftHeld);
    // The recorded flags keep alt but drop the left-button bit.
    EXPECT_EQ (view.lastModifierFlags, M::altModifier) << "mouse buttons are not modifiers here";

    view.modifierKeysChanged (M (M::shiftModifier));
    EXPECT_TRUE (view.shiftHeld);
    // Shift stays held while another modifier joins it; only a change without shift clears it.
    view.modifierKeysChanged (M (M::shiftModifier | M::ctrlModifier));
    EXPECT_TRUE (view.shiftHeld);
    view.modifierKeysChanged (M (0));
    EXPECT_FALSE (view.shiftHeld);
    EXPECT_EQ (view.lastModifierFlags, 0);
}

TEST_F (Install, IntoEmptyFoldersWritesExactlyTheBundles)
{
    MainComponent view (folders);
    click (view, "SELECT_ALL");
    click (view, "INSTALL");

    // Equality with the fixed trees means nothing beyond the bundles, such as a staging file, is
    // left in any install folder.
    EXPECT_EQ (filesBelow (installFolder (0)), vst3Tree);
    EXPECT_EQ (filesBelow (installFolder (1)), clapTree);
    EXPECT_EQ (filesBelow (installFolder (2)), aaxTree);
    EXPECT_TRUE (view.failedFormats.isEmpty());
    expectFinalState (view);
}

TEST_F (Install, ReplacesAnOldBundleWhole)
{
    // Builds an older bundle with a different plug-in file and an extra file that the new archive
    // does not have.
    const auto old = installFolder (0).getChildFile ("Orvik.vst3");
    old.getChildFile ("Contents/x86_64-win").createDirectory();
    old.getChildFile ("Contents/x86_64-win/Orvik.vst3").replaceWithText ("old plug-in");
    old.getChildFile ("Contents/stale.txt").replaceWithText ("from an older version");

    MainComponent view (folders);
    // INSTALL is clicked without ticking anything, so VST3 must already be ticked when the view
    // opens here.
    ASSERT_TRUE (view.formatSelected[0]);
    click (view, "INSTALL");

    // The stale file is gone, so the old bundle is replaced as a whole, not merged with the new
    // one.
    EXPECT_EQ (filesBelow (installFolder (0)), vst3Tree);
    EXPECT_NE (old.getChildFile ("Contents/x86_64-win/Orvik.vst3").loadFileAsString(), "old plug-in");
    EXPECT_FALSE (installFolder (1).exists()) << "an unticked format is not touched";
}

TEST_F (Install, NothingTickedTouchesNothingAndSucceeds)
{
    // Covers both install and uninstall with nothing ticked.
    for (auto shift : { false, true })
    {
        MainComponent view (folders);
        holdShift (view, shift);
        click (view, "INSTALL");

        // Not even the install root may be created.
        EXPECT_FALSE (folders.installRoot.exists());
        EXPECT_TRUE (view.failedFormats.isEmpty());
        expectFinalState (view);
    }
}

TEST_F (Install, ShiftUninstallsOnlyTheTickedBundles)
{
    {
        // This first view installs all three formats and is destroyed at the end of its scope,
        // before the second view opens.
        MainComponent installer (folders);
        click (installer, "SELECT_ALL");
        click (installer, "INSTALL");
    }

    MainComponent view (folders);
    // The expectations below hold only if the second view opens with all three ticked. This click
    // therefore unticks CLAP, and the shift-click removes just VST3 and AAX.
    click (view, "CLAP");
    holdShift (view, true);
    click (view, "INSTALL");

    EXPECT_TRUE (filesBelow (installFolder (0)).empty());
    EXPECT_EQ (filesBelow (installFolder (1)), clapTree);
    EXPECT_TRUE (filesBelow (installFolder (2)).empty());
    EXPECT_TRUE (view.failedFormats.isEmpty());
    expectFinalState (view);
}

TEST_F (Install, AFormatThatCannotBeWrittenFailsAloneAndIsNamed)
{
    // A file where the VST3 folder should be: nothing can go there.
    folders.installRoot.createDirectory();
    // A plain file takes the VST3 folder's name, so no bundle can be written there.
    installFolder (0).replaceWithText ("not a folder");

    MainComponent view (folders);
    click (view, "SELECT_ALL");
    click (view, "INSTALL");

    // The file is left as it was, and CLAP and AAX still install around the failure.
    EXPECT_EQ (installFolder (0).loadFileAsString(), "not a folder");
    EXPECT_EQ (filesBelow (installFolder (1)), clapTree);
    EXPECT_EQ (filesBelow (installFolder (2)), aaxTree);
    // Only the format that failed is named.
    EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3" }));
    expectFinalState (view);
}

TEST_F (Install, AnEmptyInstallFolderIsNeverTouched)
{
    MainComponent view (folders);
    // An empty File serves as CLAP's folder. CLAP must be reported as failed, while VST3 still
    // installs.
    view.formatFolders[1] = juce::File();
    click (view, "SELECT_ALL");
    click (view, "INSTALL");

    EXPECT_EQ (view.failedFormats, juce::StringArray ({ "CLAP" }));
    EXPECT_EQ (filesBelow (installFolder (0)), vst3Tree);
}

TEST_F (Install, ABrokenArchiveLeavesTheOldBundleByteForByte)
{
    const auto folder = installFolder (0);
    const auto old = folder.getChildFile ("Orvik.vst3");
    old.getChildFile ("Contents").createDirectory();
    old.getChildFile ("Contents/plugin").replaceWithText ("the old, working plug-in");
    const auto before = filesBelow (folder);

    // The real archive with its last entry's compressed data damaged: the
    // earlier entries extract, the plug-in file does not.
    juce::MemoryBlock archive (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize);
    auto* bytes = static_cast<juce::uint8*> (archive.getData());
    // The central directory, whose offset the end record gives, follows the
    // last entry's data.
    const auto centralDirectory = juce::ByteOrder::littleEndianInt (bytes + archive.getSize() - 22 + 16);
    // An offset above 1000 keeps the damaged range, 532 down to 501 bytes before it, inside the
    // buffer.
    ASSERT_GT (centralDirectory, 1000u);
    // With i running from 1 to 32, the loop flips bits in offsets centralDirectory-532 through
    // centralDirectory-501. With the directory at 5000, for example, that is bytes 4468 to 4499.
    for (juce::uint32 i = 1; i <= 32; ++i)
        bytes[centralDirectory - 500 - i] ^= 0x5A;

    // InstallEngine is called directly, without the view, and must report failure.
    EXPECT_FALSE (dravel::InstallEngine::install (folder, "Orvik.vst3", archive.getData(), archive.getSize()));
    // The same entry names before and after mean nothing new was left and nothing of the old
    // bundle was removed; the content check below covers the plug-in file itself.
    EXPECT_EQ (filesBelow (folder), before) << "no staging leftovers either";
    EXPECT_EQ (old.getChildFile ("Contents/plugin").loadFileAsString(), "the old, working plug-in");

    // Half the archive cuts off at least the end record, and it must fail the same way.
    const auto truncated = juce::MemoryBlock (BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize / 2);
    EXPECT_FALSE (dravel::InstallEngine::install (folder, "Orvik.vst3", truncated.getData(), truncated.getSize()));
    EXPECT_EQ (filesBelow (folder), before);
}

TEST_F (Install, WaitsForAnotherCopyAndFailsUntouchedWhenItTakesTooLong)
{
    // The install pass runs first and the uninstall pass second; the first pass's final click
    // leaves the bundles that the second pass then removes.
    for (const auto uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "uninstall" : "install");
        // A CLAP file exists in both passes, so the snapshot has something that an install or
        // uninstall would change.
        installFolder (1).getChildFile ("Orvik.clap").create();
        const auto before = filesBelow (folders.installRoot);

        // Another holder of the lock the view contends for, taken with no wait; it stays held
        // until the reset below.
        auto other = std::make_unique<dravel::MachineLock> ("Dravel-Orvik", folders.locks, juce::RelativeTime());
        ASSERT_TRUE (other->isHeld());

        MainComponent view (folders);
        // A shorter wait keeps each pass to about 300 ms.
        view.installLockWait = juce::RelativeTime::milliseconds (300);
        holdShift (view, uninstalling);
        click (view, "SELECT_ALL");
        const auto started = juce::Time::getMillisecondCounterHiRes();
        click (view, "INSTALL");

        // The click blocks for at least the whole wait before giving up.
        EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 300.0) << "it did not wait";
        // Every ticked format fails, in order, and nothing under the install root changes.
        EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3", "CLAP", "AAX" }));
        EXPECT_EQ (filesBelow (folders.installRoot), before);

        // Once the other copy is done, the next click works.
        other.reset();
        // Once the lock is released, a fresh view succeeds. In the uninstall pass it empties the
        // VST3 folder that the install pass filled.
        MainComponent next (folders);
        holdShift (next, uninstalling);
        click (next, "SELECT_ALL");
        click (next, "INSTALL");
        EXPECT_TRUE (next.failedFormats.isEmpty());
        EXPECT_EQ (filesBelow (installFolder (0)), uninstalling ? std::set<juce::String>() : vst3Tree);
    }
}

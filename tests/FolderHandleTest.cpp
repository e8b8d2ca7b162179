/*
 * Tests FolderHandle's decisions from raw Windows attribute, reparse tag, status and access
 * values. It also tests which entry names each system accepts. The last test wraps real work on a
 * temporary tree: installing, reading state, reading and changing settings, and uninstalling. A
 * hooks swap records every folder opened and the rights it was opened with, and each step must
 * open exactly the listed folders.
 */
#include "BinaryData.h"
#include "main_view/FormatState.h"
#include "main_view/InstallEngine.h"
#include "main_view/SettingsFile.h"
#include "platform/FolderHandle.h"
#include "tests/support/HooksSwap.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>

using dravel::FolderHandle;
using Kind = FolderHandle::Kind;

namespace
{
    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }
}

// Windows marks cloud placeholders, deduplicated files and the like as reparse
// points too; only name surrogates lead elsewhere.
TEST (FolderHandle, OnlyANameSurrogateIsALinkOnWindows)
{
    // Attribute bits as named, combined per case; the tag only matters when reparsePoint is set.
    constexpr juce::uint32 readOnly = 0x1, directory = 0x10, archive = 0x20, reparsePoint = 0x400,
                           pinned = 0x80000, recallOnDataAccess = 0x400000;

    struct Case { const char* what; juce::uint32 attributes, tag; Kind kind; };
    const Case cases[] {
        { "a plain file", archive, 0, Kind::file },
        { "a read-only file", readOnly | archive, 0, Kind::file },
        { "a plain folder", directory, 0, Kind::folder },
        { "a symbolic link to a file", archive | reparsePoint, 0xA000000C, Kind::link },
        { "a symbolic link to a folder", directory | reparsePoint, 0xA000000C, Kind::link },
        { "a junction", directory | reparsePoint, 0xA0000003, Kind::link },
        { "a link made by the Linux subsystem", reparsePoint, 0xA000001D, Kind::link },
        { "a cloud file, online only", archive | reparsePoint | recallOnDataAccess, 0x9000001A, Kind::file },
        { "a cloud file, kept on the device", archive | reparsePoint | pinned, 0x9000601A, Kind::file },
        { "a cloud folder", directory | reparsePoint, 0x9000701A, Kind::folder },
        { "a deduplicated file", archive | reparsePoint, 0x80000013, Kind::file },
        { "an app execution alias", archive | reparsePoint, 0x8000001B, Kind::file },
        // A listing gives a plain file's extended attributes' size where a
        // reparse point's tag would be.
        { "a plain file whose attributes' size looks like a tag", archive, 0xA000000C, Kind::file },
    };

    // The last case shows the tag is ignored without the reparse-point bit: the same tag gives
    // link with the bit and file without it.
    for (const auto& c : cases)
        EXPECT_EQ (FolderHandle::kindOfWindowsEntry (c.attributes, c.tag), c.kind) << c.what;
}

TEST (FolderHandle, AnEntryNameIsWhatEachSystemKeepsAsOneEntry)
{
    // 127 notes are 254 units, within the 255 units the plain x cases allow on Windows; 128 notes
    // make 256 and are refused.
    const juce::String note = juce::String::charToString ((juce::juce_wchar) 0x1F3B5);   // two UTF-16 units

    struct Case { const char* what; juce::String name; bool posix, windows; };
    // The posix column accepts every length listed, refusing only empty, ".", ".." and a slash.
    // Windows also refuses backslashes, colons and names over 255 units. The 32,769 case is 65,538
    // bytes, which a 16-bit count would read as 2.
    const Case cases[] {
        { "a plain name", "Orvik.vst3", true, true },
        { "empty", "", false, false },
        { "this folder", ".", false, false },
        { "the folder above", "..", false, false },
        { "three dots", "...", true, true },
        { "a blank", " ", true, true },
        { "a slash", "a/b", false, false },
        { "a backslash", "a\\b", true, false },
        { "a colon, a stream on Windows", ".dravel-Orvik.vst3.a:b", true, false },
        { "a drive", "C:", true, false },
        { "255 units", repeated ("x", 255), true, true },
        { "256 units", repeated ("x", 256), true, false },
        { "32,769 units, which wraps a 16-bit byte count", repeated ("x", 32769), true, false },
        { "127 characters of two units", repeated (note, 127), true, true },
        { "128 characters of two units", repeated (note, 128), true, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FolderHandle::isEntryName (c.name, FolderHandle::System::posix), c.posix) << c.what;
        EXPECT_EQ (FolderHandle::isEntryName (c.name, FolderHandle::System::windows), c.windows) << c.what;
    }
}

// A scanner holds an entry for a moment; a read-only mark or a rule that
// denies writing refuses a flush for good, so waiting for it only freezes the
// window.
TEST (FolderHandle, OnlyAMomentaryHoldIsWaitedForOnWindows)
{
    using Work = FolderHandle::Work;
    // Status values as named. The table shows sharing violation as busy for all work, access
    // denied only when moving, and a non-empty folder only when removing.
    constexpr juce::uint32 accessDenied = 0xC0000022, sharingViolation = 0xC0000043, directoryNotEmpty = 0xC0000101,
                           cannotDelete = 0xC0000121, diskFull = 0xC000007F, mediaWriteProtected = 0xC00000A2;

    struct Case { const char* what; juce::uint32 status; bool moving, removing, flushing; };
    const Case cases[] {
        { "a sharing violation", sharingViolation, true, true, true },
        { "access denied", accessDenied, true, false, false },
        { "a folder not yet empty", directoryNotEmpty, false, true, false },
        { "cannot delete", cannotDelete, false, false, false },
        { "a full disk", diskFull, false, false, false },
        { "a write-protected medium", mediaWriteProtected, false, false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (FolderHandle::isBusyOnWindows (c.status, Work::moving), c.moving) << c.what;
        EXPECT_EQ (FolderHandle::isBusyOnWindows (c.status, Work::removing), c.removing) << c.what;
        EXPECT_EQ (FolderHandle::isBusyOnWindows (c.status, Work::flushing), c.flushing) << c.what;
    }
}

// A folder that may be read but not changed (a read-only share, a rule that
// denies writing) gives Windows handles only for reading.
TEST (FolderHandle, AFolderOpenedForReadingAsksWindowsForNoRightToChangeIt)
{
    constexpr juce::uint32 listDirectory = 0x1, addFile = 0x2, addSubdirectory = 0x4, traverse = 0x20,
                           readAttributes = 0x80, synchronize = 0x100000;
    // Reading combines listing, traversal, attribute reading and synchronize. Changing adds only
    // adding files and subfolders.
    constexpr juce::uint32 reading = listDirectory | traverse | readAttributes | synchronize;

    // Writing extended attributes, removing children, writing attributes,
    // DELETE, WRITE_DAC, WRITE_OWNER, and the generic and maximal rights.
    constexpr juce::uint32 neverAskedOfAFolder = 0x10 | 0x40 | 0x100 | 0x10000 | 0x40000 | 0x80000
                                               | 0x02000000 | 0x10000000 | 0x40000000;

    struct Case { FolderHandle::Rights rights; juce::uint32 access; };
    const Case cases[] {
        { FolderHandle::Rights::read, reading },
        { FolderHandle::Rights::change, reading | addFile | addSubdirectory },
    };

    for (const auto& c : cases)
    {
        // The access must match exactly and share no bit with the rights that are never asked, for
        // either kind of rights.
        const auto access = FolderHandle::windowsFolderAccess (c.rights);
        EXPECT_EQ (access, c.access) << (int) c.rights;
        EXPECT_EQ (access & neverAskedOfAFolder, 0u) << (int) c.rights;
    }
}

TEST (FolderHandle, ReadingTheStateOrTheSettingsOpensFoldersForReadingOnly)
{
    const dravel::test::TempFolder temp;
    const auto plugins = temp / "plugins";
    const auto settings = temp / "ProgramData/Morvane/DravelSettings.txt";
    // Installs from the embedded archive, so the bundle's real folder layout exists for the reads
    // below.
    ASSERT_TRUE (dravel::InstallEngine::install (plugins, "Orvik.vst3", BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize));
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    // The settings file is one XML element whose VST3_Path names the plugins folder.
    ASSERT_TRUE (settings.replaceWithText ("<Dravel_Settings VST3_Path=\"" + plugins.getFullPathName() + "\"/>"));

    // Each folder with the rights it was opened for, as often as it was.
    using Opened = std::multiset<std::pair<juce::File, FolderHandle::Rights>>;
    // A multiset, so a folder opened twice with the same rights must also be expected twice.
    Opened opened;
    // Only the sixth hook is set, recording each folder opened and its rights; the other hooks are
    // left empty.
    const dravel::test::HooksSwap recorder ({ {}, {}, {}, {}, {}, [&] (const juce::File& folder, FolderHandle::Rights rights)
                                              { opened.emplace (folder, rights); }, {} });

    // Compares the recorded opens with the given folders at one rights value, then clears them, so
    // each step is checked alone.
    const auto expectOpened = [&] (const char* what, std::vector<juce::File> folders, FolderHandle::Rights rights)
    {
        Opened expected;

        for (const auto& folder : folders)
            expected.emplace (folder, rights);

        EXPECT_EQ (opened, expected) << what;
        opened.clear();
    };

    const auto bundle = plugins.getChildFile ("Orvik.vst3");
    EXPECT_EQ (dravel::FormatState::read (plugins, "Orvik", "1.4.0", 0).statusText, "v1.4.0.0 INSTALLED");
    // Reading state opens the plugins folder and the bundle's folders down to its platform folder,
    // all for reading only.
    expectOpened ("the state read", { plugins, bundle, bundle.getChildFile ("Contents"), bundle.getChildFile ("Contents/x86_64-win") },
                  FolderHandle::Rights::read);

    EXPECT_NE (dravel::SettingsFile::read (settings), nullptr);
    // Only the settings folder and its parent are opened, nothing above them.
    expectOpened ("the settings read", { settings.getParentDirectory().getParentDirectory(), settings.getParentDirectory() },
                  FolderHandle::Rights::read);

    EXPECT_TRUE (dravel::SettingsFile::setKey (settings, "CLAP_Path", plugins.getFullPathName()));
    // A key change opens the same two folders as a read, but with change rights.
    expectOpened ("the settings change", { settings.getParentDirectory().getParentDirectory(), settings.getParentDirectory() },
                  FolderHandle::Rights::change);

    // The bundle is taken apart once it has moved away from its name.
    const auto gone = plugins.getChildFile (".dravel-Orvik.vst3.gone");
    EXPECT_TRUE (dravel::InstallEngine::uninstall (plugins, "Orvik.vst3"));
    // The original bundle path is not opened; the renamed folder is, with every subfolder
    // including Contents/Resources, which the state read never opened.
    expectOpened ("the uninstall", { plugins, gone, gone.getChildFile ("Contents"), gone.getChildFile ("Contents/Resources"),
                                     gone.getChildFile ("Contents/x86_64-win") },
                  FolderHandle::Rights::change);
}

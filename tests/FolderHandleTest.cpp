#include "platform/FolderHandle.h"

#include <gtest/gtest.h>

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

    for (const auto& c : cases)
        EXPECT_EQ (FolderHandle::kindOfWindowsEntry (c.attributes, c.tag), c.kind) << c.what;
}

TEST (FolderHandle, AnEntryNameIsWhatEachSystemKeepsAsOneEntry)
{
    const juce::String note = juce::String::charToString ((juce::juce_wchar) 0x1F3B5);   // two UTF-16 units

    struct Case { const char* what; juce::String name; bool posix, windows; };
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

/*
 * Checks the three plug-in archives embedded in the binary data, both byte by byte and as INSTALL
 * unpacks them. payloads() lists, for each archive, its stored entry names in order, the tree
 * expected after extraction and the file whose version marks the install, and every test walks
 * that table. The header test also reads two files the build leaves in its payload folder to find
 * each entry's source and the clamp time. The extraction tests unpack into a per-test folder that
 * SetUp clears and remakes and TearDown removes.
 */
#include "platform/FileVersion.h"
#include "tests/support/PlainZip.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{

// One embedded archive and what it must hold; data and size point into the binary data and are not
// owned. Stored names use backslashes and give entries only to folders directly inside the bundle,
// while extraction creates the deeper folders too, which is why tree has more rows.
struct Payload
{
    const char* label;
    const char* data;
    int size;
    std::vector<juce::String> entryNames;   // archive order, as stored
    std::vector<juce::String> tree;         // after extraction; folders end with '/'
    juce::String pluginFile;                // the file whose version says what is installed
};

std::vector<Payload> payloads()
{
    return {
        { "vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize,
          { "Orvik.vst3\\Contents\\",
            "Orvik.vst3\\desktop.ini",
            "Orvik.vst3\\Plugin.ico",
            "Orvik.vst3\\Contents\\Resources\\moduleinfo.json",
            "Orvik.vst3\\Contents\\x86_64-win\\Orvik.vst3" },
          { "Orvik.vst3/",
            "Orvik.vst3/Contents/",
            "Orvik.vst3/Contents/Resources/",
            "Orvik.vst3/Contents/Resources/moduleinfo.json",
            "Orvik.vst3/Contents/x86_64-win/",
            "Orvik.vst3/Contents/x86_64-win/Orvik.vst3",
            "Orvik.vst3/Plugin.ico",
            "Orvik.vst3/desktop.ini" },
          "Orvik.vst3/Contents/x86_64-win/Orvik.vst3" },

        { "clap", BinaryData::clap_zip, BinaryData::clap_zipSize,
          { "Orvik.clap" },
          { "Orvik.clap" },
          "Orvik.clap" },

        { "aax", BinaryData::aax_zip, BinaryData::aax_zipSize,
          { "Orvik.aaxplugin\\Contents\\",
            "Orvik.aaxplugin\\desktop.ini",
            "Orvik.aaxplugin\\Plugin.ico",
            "Orvik.aaxplugin\\Contents\\x64\\Orvik.aaxplugin" },
          { "Orvik.aaxplugin/",
            "Orvik.aaxplugin/Contents/",
            "Orvik.aaxplugin/Contents/x64/",
            "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin",
            "Orvik.aaxplugin/Plugin.ico",
            "Orvik.aaxplugin/desktop.ini" },
          "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" },
    };
}

// The time the build packed with (seconds since 1970), and the folder of the bundles it
// packed: each entry carries its source's own time, none later than the build's.
juce::File payloadBuildFile (const char* name)
{
    // Resolves against the build folder, so the test must run against the build that made the
    // embedded archives.
    return juce::File (DRAVEL_TEST_BUILD_DIR).getChildFile ("resources/payload").getChildFile (name);
}

// The build always clamps, so the times are written in UTC.
juce::String expectedEntryTime (const juce::File& source, juce::int64 latest)
{
    // Clamps to the build's time before converting to UTC. Seconds round down to even, since
    // MS-DOS times hold two-second steps: a source at 10:11:13 reads 10:11:12.
    const auto seconds = (std::time_t) std::min (source.getLastModificationTime().toMilliseconds() / 1000, latest);
    std::tm t {};
    gmtime_r (&seconds, &t);
    return juce::String::formatted ("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                                    t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec / 2 * 2);
}

//==============================================================================
class PayloadArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test name, cleared first so leftovers from an interrupted run cannot add
        // to an extracted tree.
        root = juce::File (DRAVEL_TEST_BUILD_DIR).getChildFile ("test-tmp")
                   .getChildFile (juce::String ("PayloadArchive-") + info->name());
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk());
    }

    void TearDown() override
    {
        root.deleteRecursively();
    }

    juce::File root;
};

TEST_F (PayloadArchiveTest, HeadersFollowThePlainZipLayout)
{
    // The build writes the bundles path as text; trim drops a trailing newline before it becomes a
    // File.
    const auto bundles = juce::File (payloadBuildFile ("bundles-dir.txt").loadFileAsString().trim());
    const auto latest = payloadBuildFile ("source-date-epoch.txt").loadFileAsString().trim().getLargeIntValue();
    ASSERT_TRUE (bundles.isDirectory());
    // A missing or non-numeric time file reads as 0 and stops the test here.
    ASSERT_GT (latest, 0);

    for (const auto& payload : payloads())
    {
        SCOPED_TRACE (payload.label);
        const auto entries = dravel::test::plain_zip::readChecked (reinterpret_cast<const juce::uint8*> (payload.data),
                                                                   (size_t) payload.size);
        ASSERT_EQ (entries.size(), payload.entryNames.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            SCOPED_TRACE (e.name);
            EXPECT_EQ (e.name, payload.entryNames[i]);

            // Folder entries end in a backslash and carry no data; every file entry must carry
            // bytes.
            if (! e.name.endsWithChar ('\\'))
            {
                EXPECT_GT (e.size, 0u);
            }

            const auto source = bundles.getChildFile (e.name.trimCharactersAtEnd ("\\").replaceCharacter ('\\', '/'));
            ASSERT_TRUE (source.exists());
            EXPECT_EQ (e.timeText(), expectedEntryTime (source, latest));
        }
    }
}

TEST_F (PayloadArchiveTest, ExtractingGivesExactlyTheBundle)
{
    for (const auto& payload : payloads())
    {
        SCOPED_TRACE (payload.label);
        const auto folder = root.getChildFile (payload.label);
        ASSERT_TRUE (folder.createDirectory().wasOk());

        // As INSTALL does it: a private copy, read through a memory stream, every entry in order.
        juce::MemoryBlock copy (payload.data, (size_t) payload.size);
        // false: the stream reads copy without duplicating it, so copy must outlive zip, which its
        // earlier declaration ensures; true: the ZipFile deletes the stream.
        juce::ZipFile zip (new juce::MemoryInputStream (copy, false), true);
        ASSERT_EQ ((size_t) zip.getNumEntries(), payload.entryNames.size());

        for (int i = 0; i < zip.getNumEntries(); ++i)
            EXPECT_TRUE (zip.uncompressEntry (i, folder, true).wasOk())
                << zip.getEntry (i)->filename;

        std::vector<juce::String> tree;

        // Folders get a trailing slash to match the table, and both lists are sorted because the
        // listing order is not fixed.
        for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            tree.push_back (item.getRelativePathFrom (folder) + (item.isDirectory() ? "/" : ""));

        std::sort (tree.begin(), tree.end());
        auto expected = payload.tree;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (tree, expected);

        const auto pluginFile = folder.getChildFile (payload.pluginFile);
        const auto pluginFolder = dravel::FolderHandle::open (pluginFile.getParentDirectory(), dravel::FolderHandle::Rights::read);
        ASSERT_NE (pluginFolder, nullptr);
        EXPECT_EQ (dravel::FileVersion::of (*pluginFolder, pluginFile.getFileName()), "1.4.0.0");
    }
}

TEST_F (PayloadArchiveTest, FolderBundlesCarryTheirWindowsFolderFiles)
{
    for (const auto& payload : payloads())
    {
        // A one-entry archive is a single-file bundle with no folder files, so only folder bundles
        // are checked.
        if (payload.entryNames.size() == 1)
            continue;

        SCOPED_TRACE (payload.label);
        const auto folder = root.getChildFile (payload.label);
        juce::MemoryBlock copy (payload.data, (size_t) payload.size);
        juce::ZipFile zip (new juce::MemoryInputStream (copy, false), true);
        ASSERT_TRUE (zip.uncompressTo (folder).wasOk());
        // The bundle folder is the first path part of the tree's first row.
        const auto bundle = folder.getChildFile (payload.tree.front().upToFirstOccurrenceOf ("/", false, false));

        // desktop.ini: 80 bytes of CR LF text that points Explorer at the icon.
        juce::MemoryBlock ini;
        ASSERT_TRUE (bundle.getChildFile ("desktop.ini").loadFileAsData (ini));
        const auto iniText = ini.toString();
        EXPECT_EQ (ini.getSize(), 80u);
        EXPECT_TRUE (iniText.contains ("Plugin.ico"));
        EXPECT_TRUE (iniText.endsWith ("\r\n"));
        // Removing every CR LF pair must leave no CR or LF, so every line ends in CR LF.
        EXPECT_EQ (iniText.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a lone CR or LF";

        // Plugin.ico: a Windows icon directory with the 16, 32, 48 and 256 pixel images.
        juce::MemoryBlock ico;
        ASSERT_TRUE (bundle.getChildFile ("Plugin.ico").loadFileAsData (ico));
        // An icon file starts with six bytes: reserved zero, type 1 for an icon, and the image
        // count; one 16-byte directory entry per image follows.
        ASSERT_GE (ico.getSize(), 6u);
        const auto* icoBytes = static_cast<const juce::uint8*> (ico.getData());
        using dravel::test::plain_zip::u16;
        using dravel::test::plain_zip::u32;
        EXPECT_EQ (u16 (icoBytes), 0);
        EXPECT_EQ (u16 (icoBytes + 2), 1) << "resource type: icon";
        const size_t images = u16 (icoBytes + 4);
        ASSERT_GE (ico.getSize(), 6 + images * 16);

        std::vector<int> widths;

        for (size_t i = 0; i < images; ++i)
        {
            const auto* entry = icoBytes + 6 + i * 16;
            // A width byte of 0 stands for 256 in the icon format; the height byte must equal it.
            const int width = entry[0] == 0 ? 256 : entry[0];
            EXPECT_EQ (entry[1], entry[0]) << "square";
            // Each entry holds the image's size at byte 8 and its offset at byte 12; their sum
            // must not pass the file's end.
            EXPECT_LE ((size_t) u32 (entry + 12) + u32 (entry + 8), ico.getSize()) << "image inside the file";
            widths.push_back (width);
        }

        std::sort (widths.begin(), widths.end());
        EXPECT_EQ (widths, (std::vector<int> { 16, 32, 48, 256 }));
    }

    // Reads what the loop extracted for the vst3 row; the folder stays until TearDown, so this
    // depends on that row having run above.
    const auto moduleInfo = juce::JSON::parse (root.getChildFile ("vst3/Orvik.vst3/Contents/Resources/moduleinfo.json"));
    EXPECT_EQ (moduleInfo["Name"].toString(), "Orvik");
    EXPECT_EQ (moduleInfo["Version"].toString(), "1.4.0");
    EXPECT_EQ (moduleInfo["Classes"][0]["Category"].toString(), "Audio Module Class");
}

} // namespace

#include "platform/FileVersion.h"

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace
{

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

//==============================================================================
// Reading the archive's own bytes, independent of any unzipper.

juce::uint16 u16 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianShort (p); }
juce::uint32 u32 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianInt (p); }

juce::uint32 crc32Of (const juce::MemoryBlock& data)
{
    juce::uint32 crc = 0xffffffffu;

    for (size_t i = 0; i < data.getSize(); ++i)
    {
        crc ^= (juce::uint8) data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }

    return ~crc;
}

juce::MemoryBlock inflateRaw (const juce::uint8* data, size_t size)
{
    juce::GZIPDecompressorInputStream in (new juce::MemoryInputStream (data, size, false), true,
                                          juce::GZIPDecompressorInputStream::deflateFormat);
    juce::MemoryBlock out;
    in.readIntoMemoryBlock (out);
    return out;
}

constexpr size_t localHeaderSize = 30, centralHeaderSize = 46, endRecordSize = 22;

struct CentralEntry
{
    juce::String name;
    juce::uint16 madeBy, needed, flags, method, time, date;
    juce::uint32 crc, compressedSize, size;
    juce::uint16 extraLength, commentLength, diskStart, internalAttributes;
    juce::uint32 externalAttributes, localOffset;
};

// Checks the end record and walks the central directory; empty on a structural fault.
std::vector<CentralEntry> readCentralDirectory (const juce::uint8* bytes, size_t size)
{
    if (size < endRecordSize)
    {
        ADD_FAILURE() << "archive shorter than an end record";
        return {};
    }

    // With no archive comment the end record is the archive's last 22 bytes.
    const auto* end = bytes + size - endRecordSize;
    EXPECT_EQ (u32 (end), 0x06054b50u) << "no end record at the very end";
    EXPECT_EQ (u16 (end + 4), 0) << "disk number";
    EXPECT_EQ (u16 (end + 6), 0) << "disk holding the central directory";
    EXPECT_EQ (u16 (end + 8), u16 (end + 10)) << "entries on this disk vs in all";
    EXPECT_EQ (u16 (end + 20), 0) << "archive comment";

    const size_t count = u16 (end + 10), directorySize = u32 (end + 12), directoryOffset = u32 (end + 16);

    // No zip64 locator before the end record, and the directory runs right up to it.
    EXPECT_EQ (directoryOffset + directorySize, size - endRecordSize);

    if (size >= endRecordSize + 20)
    {
        EXPECT_NE (u32 (end - 20), 0x07064b50u) << "zip64 locator";
    }

    std::vector<CentralEntry> entries;
    size_t pos = directoryOffset;

    for (size_t i = 0; i < count; ++i)
    {
        if (pos + centralHeaderSize > size - endRecordSize || u32 (bytes + pos) != 0x02014b50u)
        {
            ADD_FAILURE() << "central directory entry " << i << " missing";
            return {};
        }

        const auto* p = bytes + pos;
        CentralEntry e;
        e.madeBy = u16 (p + 4);
        e.needed = u16 (p + 6);
        e.flags = u16 (p + 8);
        e.method = u16 (p + 10);
        e.time = u16 (p + 12);
        e.date = u16 (p + 14);
        e.crc = u32 (p + 16);
        e.compressedSize = u32 (p + 20);
        e.size = u32 (p + 24);
        const size_t nameLength = u16 (p + 28);
        e.extraLength = u16 (p + 30);
        e.commentLength = u16 (p + 32);
        e.diskStart = u16 (p + 34);
        e.internalAttributes = u16 (p + 36);
        e.externalAttributes = u32 (p + 38);
        e.localOffset = u32 (p + 42);
        e.name = juce::String (reinterpret_cast<const char*> (p + centralHeaderSize), nameLength);

        entries.push_back (e);
        pos += centralHeaderSize + nameLength + e.extraLength + e.commentLength;
    }

    EXPECT_EQ (pos, directoryOffset + directorySize) << "central directory size";
    return entries;
}

//==============================================================================
class PayloadArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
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
    for (const auto& payload : payloads())
    {
        SCOPED_TRACE (payload.label);
        const auto* bytes = reinterpret_cast<const juce::uint8*> (payload.data);
        const auto size = (size_t) payload.size;

        const auto entries = readCentralDirectory (bytes, size);
        ASSERT_EQ (entries.size(), payload.entryNames.size());

        size_t expectedLocalOffset = 0;

        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            SCOPED_TRACE (e.name);
            const bool isFolder = e.name.endsWithChar ('\\');

            EXPECT_EQ (e.name, payload.entryNames[i]);
            EXPECT_FALSE (e.name.containsChar ('/'));
            EXPECT_EQ (e.madeBy, 20) << "2.0, made on MS-DOS";
            EXPECT_EQ (e.needed, 20);
            EXPECT_EQ (e.flags, 0);
            EXPECT_EQ (e.method, isFolder ? 0 : 8);
            EXPECT_EQ (e.extraLength, 0);
            EXPECT_EQ (e.commentLength, 0);
            EXPECT_EQ (e.diskStart, 0);
            EXPECT_EQ (e.internalAttributes, 0);
            EXPECT_EQ (e.externalAttributes, 0u);

            // A real MS-DOS date and time, the same on every entry.
            EXPECT_EQ (e.time, entries[0].time);
            EXPECT_EQ (e.date, entries[0].date);
            EXPECT_TRUE ((e.date >> 9) + 1980 >= 2020 && ((e.date >> 5) & 15) >= 1 && ((e.date >> 5) & 15) <= 12
                         && (e.date & 31) >= 1 && (e.time >> 11) < 24 && ((e.time >> 5) & 63) < 60
                         && (e.time & 31) < 30);

            // Entries stand back to back in directory order, starting at the first byte.
            ASSERT_EQ (e.localOffset, expectedLocalOffset);
            ASSERT_LE (e.localOffset + localHeaderSize + (size_t) e.name.length() + e.compressedSize, size);

            const auto* local = bytes + e.localOffset;
            EXPECT_EQ (u32 (local), 0x04034b50u);
            EXPECT_EQ (u16 (local + 4), e.needed);
            EXPECT_EQ (u16 (local + 6), e.flags);
            EXPECT_EQ (u16 (local + 8), e.method);
            EXPECT_EQ (u16 (local + 10), e.time);
            EXPECT_EQ (u16 (local + 12), e.date);
            EXPECT_EQ (u32 (local + 14), e.crc);
            EXPECT_EQ (u32 (local + 18), e.compressedSize);
            EXPECT_EQ (u32 (local + 22), e.size);
            EXPECT_EQ ((int) u16 (local + 26), e.name.length());
            EXPECT_EQ (u16 (local + 28), 0) << "local extra field";
            EXPECT_EQ (juce::String (reinterpret_cast<const char*> (local + localHeaderSize), (size_t) e.name.length()), e.name);

            const auto* data = local + localHeaderSize + e.name.length();

            if (isFolder)
            {
                EXPECT_EQ (e.size, 0u);
                EXPECT_EQ (e.compressedSize, 0u);
                EXPECT_EQ (e.crc, 0u);
            }
            else
            {
                const auto content = inflateRaw (data, e.compressedSize);
                EXPECT_GT (e.size, 0u);
                EXPECT_EQ (content.getSize(), (size_t) e.size);
                EXPECT_EQ (crc32Of (content), e.crc);
            }

            expectedLocalOffset = e.localOffset + localHeaderSize + (size_t) e.name.length() + e.compressedSize;
        }

        // The central directory follows the last entry's data directly.
        EXPECT_EQ (u32 (bytes + expectedLocalOffset), 0x02014b50u);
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
        juce::ZipFile zip (new juce::MemoryInputStream (copy, false), true);
        ASSERT_EQ ((size_t) zip.getNumEntries(), payload.entryNames.size());

        for (int i = 0; i < zip.getNumEntries(); ++i)
            EXPECT_TRUE (zip.uncompressEntry (i, folder, true).wasOk())
                << zip.getEntry (i)->filename;

        std::vector<juce::String> tree;

        for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            tree.push_back (item.getRelativePathFrom (folder) + (item.isDirectory() ? "/" : ""));

        std::sort (tree.begin(), tree.end());
        auto expected = payload.tree;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (tree, expected);

        EXPECT_EQ (dravel::FileVersion::of (folder.getChildFile (payload.pluginFile)), "1.4.0.0");
    }
}

TEST_F (PayloadArchiveTest, FolderBundlesCarryTheirWindowsFolderFiles)
{
    for (const auto& payload : payloads())
    {
        if (payload.entryNames.size() == 1)
            continue;

        SCOPED_TRACE (payload.label);
        const auto folder = root.getChildFile (payload.label);
        juce::MemoryBlock copy (payload.data, (size_t) payload.size);
        juce::ZipFile zip (new juce::MemoryInputStream (copy, false), true);
        ASSERT_TRUE (zip.uncompressTo (folder).wasOk());
        const auto bundle = folder.getChildFile (payload.tree.front().upToFirstOccurrenceOf ("/", false, false));

        // desktop.ini: 80 bytes of CR LF text that points Explorer at the icon.
        juce::MemoryBlock ini;
        ASSERT_TRUE (bundle.getChildFile ("desktop.ini").loadFileAsData (ini));
        const auto iniText = ini.toString();
        EXPECT_EQ (ini.getSize(), 80u);
        EXPECT_TRUE (iniText.contains ("Plugin.ico"));
        EXPECT_TRUE (iniText.endsWith ("\r\n"));
        EXPECT_EQ (iniText.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "a lone CR or LF";

        // Plugin.ico: a Windows icon directory with the 16, 32, 48 and 256 pixel images.
        juce::MemoryBlock ico;
        ASSERT_TRUE (bundle.getChildFile ("Plugin.ico").loadFileAsData (ico));
        ASSERT_GE (ico.getSize(), 6u);
        const auto* icoBytes = static_cast<const juce::uint8*> (ico.getData());
        EXPECT_EQ (u16 (icoBytes), 0);
        EXPECT_EQ (u16 (icoBytes + 2), 1) << "resource type: icon";
        const size_t images = u16 (icoBytes + 4);
        ASSERT_GE (ico.getSize(), 6 + images * 16);

        std::vector<int> widths;

        for (size_t i = 0; i < images; ++i)
        {
            const auto* entry = icoBytes + 6 + i * 16;
            const int width = entry[0] == 0 ? 256 : entry[0];
            EXPECT_EQ (entry[1], entry[0]) << "square";
            EXPECT_LE ((size_t) u32 (entry + 12) + u32 (entry + 8), ico.getSize()) << "image inside the file";
            widths.push_back (width);
        }

        std::sort (widths.begin(), widths.end());
        EXPECT_EQ (widths, (std::vector<int> { 16, 32, 48, 256 }));
    }

    const auto moduleInfo = juce::JSON::parse (root.getChildFile ("vst3/Orvik.vst3/Contents/Resources/moduleinfo.json"));
    EXPECT_EQ (moduleInfo["Name"].toString(), "Orvik");
    EXPECT_EQ (moduleInfo["Version"].toString(), "1.4.0");
    EXPECT_EQ (moduleInfo["Classes"][0]["Category"].toString(), "Audio Module Class");
}

} // namespace

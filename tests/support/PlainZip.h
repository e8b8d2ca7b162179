#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace dravel::test
{
    // Reads a payload archive from its own bytes, independent of any unzipper, and
    // checks the plain layout that every payload archive keeps: version 2.0 made on
    // MS-DOS, flags 0, folders stored empty and files deflated, no extra fields,
    // comments, attributes or zip64 records, local headers that repeat the central
    // directory, entries back to back in its order, and one end record at the very end.
    namespace plain_zip
    {
        inline juce::uint16 u16 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianShort (p); }
        inline juce::uint32 u32 (const juce::uint8* p)   { return juce::ByteOrder::littleEndianInt (p); }

        inline juce::uint32 crc32Of (const juce::MemoryBlock& data)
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

        inline juce::MemoryBlock inflateRaw (const juce::uint8* data, size_t size)
        {
            juce::GZIPDecompressorInputStream in (new juce::MemoryInputStream (data, size, false), true,
                                                  juce::GZIPDecompressorInputStream::deflateFormat);
            juce::MemoryBlock out;
            in.readIntoMemoryBlock (out);
            return out;
        }

        // An entry's MS-DOS date and time as "YYYY-MM-DD HH:MM:SS".
        inline juce::String dosTimeText (juce::uint16 date, juce::uint16 time)
        {
            return juce::String::formatted ("%04d-%02d-%02d %02d:%02d:%02d",
                                            1980 + (date >> 9), (date >> 5) & 15, date & 31,
                                            time >> 11, (time >> 5) & 63, (time & 31) * 2);
        }

        constexpr size_t localHeaderSize = 30, centralHeaderSize = 46, endRecordSize = 22;

        struct Entry
        {
            juce::String name;
            juce::uint16 method = 0, time = 0, date = 0;
            juce::uint32 crc = 0, size = 0;
            juce::MemoryBlock content;          // inflated; empty for a folder

            juce::String timeText() const       { return dosTimeText (date, time); }
        };

        // The entries in archive order; empty after a structural fault, which it reports.
        inline std::vector<Entry> readChecked (const juce::uint8* bytes, size_t size)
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

            std::vector<Entry> entries;
            size_t pos = directoryOffset, expectedLocalOffset = 0;

            for (size_t i = 0; i < count; ++i)
            {
                if (pos + centralHeaderSize > size - endRecordSize || u32 (bytes + pos) != 0x02014b50u)
                {
                    ADD_FAILURE() << "central directory entry " << i << " missing";
                    return {};
                }

                const auto* p = bytes + pos;
                const size_t nameLength = u16 (p + 28);
                Entry e;
                e.name = juce::String (reinterpret_cast<const char*> (p + centralHeaderSize), nameLength);
                e.method = u16 (p + 10);
                e.time = u16 (p + 12);
                e.date = u16 (p + 14);
                e.crc = u32 (p + 16);
                e.size = u32 (p + 24);
                const juce::uint32 compressedSize = u32 (p + 20), localOffset = u32 (p + 42);

                SCOPED_TRACE (e.name);
                const bool isFolder = e.name.endsWithChar ('\\');

                EXPECT_FALSE (e.name.containsChar ('/'));
                EXPECT_EQ (u16 (p + 4), 20) << "made by: 2.0 on MS-DOS";
                EXPECT_EQ (u16 (p + 6), 20) << "needed to extract";
                EXPECT_EQ (u16 (p + 8), 0) << "flags";
                EXPECT_EQ (e.method, isFolder ? 0 : 8);
                EXPECT_EQ (u16 (p + 30), 0) << "extra field";
                EXPECT_EQ (u16 (p + 32), 0) << "comment";
                EXPECT_EQ (u16 (p + 34), 0) << "disk";
                EXPECT_EQ (u16 (p + 36), 0) << "internal attributes";
                EXPECT_EQ (u32 (p + 38), 0u) << "external attributes";

                // A real MS-DOS date and time.
                EXPECT_TRUE (((e.date >> 5) & 15) >= 1 && ((e.date >> 5) & 15) <= 12 && (e.date & 31) >= 1
                             && (e.time >> 11) < 24 && ((e.time >> 5) & 63) < 60 && (e.time & 31) < 30)
                    << e.timeText();

                // Entries stand back to back in directory order, starting at the first byte.
                if (localOffset != expectedLocalOffset
                    || localOffset + localHeaderSize + nameLength + compressedSize > directoryOffset)
                {
                    ADD_FAILURE() << "local entry at " << localOffset << ", expected at " << expectedLocalOffset;
                    return {};
                }

                const auto* local = bytes + localOffset;
                EXPECT_EQ (u32 (local), 0x04034b50u);
                EXPECT_EQ (u16 (local + 4), 20);
                EXPECT_EQ (u16 (local + 6), 0);
                EXPECT_EQ (u16 (local + 8), e.method);
                EXPECT_EQ (u16 (local + 10), e.time);
                EXPECT_EQ (u16 (local + 12), e.date);
                EXPECT_EQ (u32 (local + 14), e.crc);
                EXPECT_EQ (u32 (local + 18), compressedSize);
                EXPECT_EQ (u32 (local + 22), e.size);
                EXPECT_EQ ((size_t) u16 (local + 26), nameLength);
                EXPECT_EQ (u16 (local + 28), 0) << "local extra field";
                EXPECT_EQ (juce::String (reinterpret_cast<const char*> (local + localHeaderSize), nameLength), e.name);

                if (isFolder)
                {
                    EXPECT_EQ (e.size, 0u);
                    EXPECT_EQ (compressedSize, 0u);
                    EXPECT_EQ (e.crc, 0u);
                }
                else
                {
                    e.content = inflateRaw (local + localHeaderSize + nameLength, compressedSize);
                    EXPECT_EQ (e.content.getSize(), (size_t) e.size);
                    EXPECT_EQ (crc32Of (e.content), e.crc);
                }

                expectedLocalOffset = localOffset + localHeaderSize + nameLength + compressedSize;
                entries.push_back (std::move (e));
                pos += centralHeaderSize + nameLength + u16 (p + 30) + u16 (p + 32);
            }

            // The central directory follows the last entry's data directly.
            EXPECT_EQ (expectedLocalOffset, directoryOffset);
            EXPECT_EQ (pos, directoryOffset + directorySize) << "central directory size";
            return entries;
        }

        inline std::vector<Entry> readChecked (const juce::MemoryBlock& archive)
        {
            return readChecked (static_cast<const juce::uint8*> (archive.getData()), archive.getSize());
        }
    }
}

/*
 * Locates and formats the fixed file version of a Windows PE image read from a seekable stream.
 * PeImage works in three steps that must run in this order: readHeaders checks the MZ and PE
 * signatures and fills the section table and resource RVA; findVersionResource walks the resource
 * tree down to the version data entry; readFixedFileVersion checks that block and turns its two
 * 32-bit version words into dotted text. Every read goes through readAt, which refuses ranges
 * outside the file, and image addresses become file offsets only through fileOffsetOf. Any failed
 * check yields an empty string.
 */
#include "platform/PeVersionReader.h"

#include <array>

namespace dravel
{

namespace
{
    using juce::int64;
    using juce::uint16;
    using juce::uint32;
    using juce::uint64;

    constexpr int dosHeaderSize = 64;
    constexpr int lfanewOffset = 0x3c;
    constexpr int fileHeaderSize = 20;
    constexpr int sectionHeaderSize = 40;
    constexpr int maxSections = 96;    // the Windows loader refuses images with more

    constexpr uint16 pe32Magic = 0x10b;
    constexpr uint16 pe32PlusMagic = 0x20b;
    constexpr uint32 resourceDataDirectory = 2;
    constexpr uint32 versionResourceType = 16;

    constexpr int resourceDirectoryHeaderSize = 16;
    constexpr int resourceEntrySize = 8;
    constexpr int resourceDataEntrySize = 16;
    // Set in a resource entry's target when it names a subdirectory rather than a data entry; the
    // other 31 bits are an offset from the start of the resource section.
    constexpr uint32 highBit = 0x80000000u;

    // VS_VERSIONINFO starts with wLength, wValueLength, wType and the UTF-16 key with its
    // terminator; VS_FIXEDFILEINFO follows on the next 32-bit boundary.
    constexpr char16_t versionKey[] = u"VS_VERSION_INFO";
    // Counts the terminator too: 15 characters plus one give 16 units, and all of them are
    // compared.
    constexpr int versionKeyUnits = (int) (sizeof (versionKey) / sizeof (versionKey[0]));
    constexpr int versionHeaderSize = 6;
    // Worked: 6 + 16 * 2 = 38, rounded up to a multiple of 4 gives 40, so the fixed info starts 40
    // bytes into the block.
    constexpr int fixedInfoOffset = ((versionHeaderSize + versionKeyUnits * 2) + 3) & ~3;
    constexpr int fixedInfoSize = 52;
    constexpr uint32 fixedInfoSignature = 0xfeef04bd;

    // PE fields are little-endian whatever the host's byte order; p must have 2 or 4 readable
    // bytes.
    uint16 u16At (const juce::uint8* p)   { return juce::ByteOrder::littleEndianShort (p); }
    uint32 u32At (const juce::uint8* p)   { return juce::ByteOrder::littleEndianInt (p); }

    // How one section maps image addresses to file bytes, as taken from its section header.
    struct Section
    {
        uint32 virtualAddress = 0;
        uint32 extent = 0;            // bytes of the section that the file itself supplies
        uint32 pointerToRawData = 0;
    };

    class PeImage
    {
    public:
        // The stream must outlive the object. fileSize is -1 when the stream cannot tell its
        // length, which readVersion treats as failure.
        explicit PeImage (juce::InputStream& s)
            : stream (s), fileSize (s.getTotalLength())
        {
        }

        juce::String readVersion()
        {
            // readHeaders must succeed first, because every later step relies on the sections and
            // resourceRva that it fills.
            if (fileSize <= 0 || ! readHeaders())
                return {};

            uint32 dataRva = 0, dataSize = 0;

            if (! findVersionResource (dataRva, dataSize))
                return {};

            return readFixedFileVersion (dataRva, dataSize);
        }

    private:
        juce::InputStream& stream;
        const int64 fileSize;

        // Only the first numSections entries are valid. The fixed capacity is why readHeaders
        // refuses more than maxSections.
        std::array<Section, maxSections> sections {};
        int numSections = 0;
        uint32 resourceRva = 0;

        // Reads exactly numBytes at a file offset, or fails without touching the stream
        // when the range does not lie inside the file.
        bool readAt (int64 offset, void* dest, int numBytes)
        {
            // The comparison is written as offset > fileSize - numBytes so that no sum can
            // overflow; e.g. with fileSize 100, 64 bytes at offset 40 fail because 40 > 36.
            if (offset < 0 || numBytes < 0 || offset > fileSize - numBytes)
                return false;

            if (! stream.setPosition (offset))
                return false;

            auto* out = static_cast<char*> (dest);

            // A stream may return fewer bytes than asked, so reading loops until all have arrived;
            // zero or a negative count means end or error.
            for (int done = 0; done < numBytes;)
            {
                auto got = stream.read (out + done, numBytes - done);

                if (got <= 0)
                    return false;

                done += got;
            }

            return true;
        }

        // The file offset of the image range [rva, rva + length), which must lie wholly
        // inside the file-backed part of one section.
        bool fileOffsetOf (uint64 rva, uint64 length, int64& offset) const
        {
            // Sections are tried in table order and the first one that holds the whole range wins;
            // uint64 arithmetic keeps rva + length from wrapping at 32 bits.
            for (int i = 0; i < numSections; ++i)
            {
                const auto& s = sections[(size_t) i];

                if (rva < s.virtualAddress)
                    continue;

                auto within = rva - s.virtualAddress;

                // within >= extent also rejects a range starting at the section's end; extent -
                // within cannot underflow once within < extent.
                if (within >= s.extent || length > s.extent - within)
                    continue;

                auto result = (uint64) s.pointerToRawData + within;

                // A section whose raw data runs past the file ends the search with failure; later
                // sections are not tried.
                if (result + length > (uint64) fileSize)
                    return false;

                offset = (int64) result;
                return true;
            }

            return false;
        }

        bool readAtRva (uint64 rva, void* dest, int numBytes)
        {
            int64 offset = 0;
            // A negative numBytes becomes a huge uint64 length, so fileOffsetOf refuses it before
            // any read.
            return fileOffsetOf (rva, (uint64) numBytes, offset) && readAt (offset, dest, numBytes);
        }

        bool readHeaders()
        {
            juce::uint8 dos[dosHeaderSize];

            // A file shorter than 64 bytes fails here, as does one that does not start with MZ.
            if (! readAt (0, dos, dosHeaderSize) || dos[0] != 'M' || dos[1] != 'Z')
                return false;

            // Taken unsigned from the file, so any 32-bit value reaches readAt, which fails unless
            // the 24 bytes at that offset lie in the file.
            const int64 peOffset = u32At (dos + lfanewOffset);

            juce::uint8 pe[4 + fileHeaderSize];

            if (! readAt (peOffset, pe, (int) sizeof (pe))
                 || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0)
                return false;

            const auto* fileHeader = pe + 4;
            // The 20-byte file header holds NumberOfSections at +2 and SizeOfOptionalHeader at
            // +16.
            numSections = u16At (fileHeader + 2);
            const int optionalHeaderSize = u16At (fileHeader + 16);

            if (numSections <= 0 || numSections > maxSections)
                return false;

            const int64 optionalHeaderOffset = peOffset + 4 + fileHeaderSize;
            juce::uint8 magicBytes[2];

            if (! readAt (optionalHeaderOffset, magicBytes, 2))
                return false;

            // Where NumberOfRvaAndSizes sits; the data directories follow it.
            int rvaCountOffset = 0;

            // PE32+ places NumberOfRvaAndSizes 16 bytes later, because the image base and the four
            // stack and heap sizes widen to 64 bits while BaseOfData is dropped.
            switch (u16At (magicBytes))
            {
                case pe32Magic:       rvaCountOffset = 92;  break;
                case pe32PlusMagic:   rvaCountOffset = 108; break;
                default:              return false;
            }

            // Each data directory is 8 bytes (RVA, then size). For PE32 the resource directory is
            // at 92 + 4 + 2 * 8 = 112, so the optional header needs at least 120 bytes.
            const int directoryOffset = rvaCountOffset + 4 + (int) resourceDataDirectory * 8;

            if (optionalHeaderSize < directoryOffset + 8)
                return false;

            juce::uint8 countBytes[4], directory[8];

            // A count of 2 or less means the image lists no resource directory, so that slot is
            // never read.
            if (! readAt (optionalHeaderOffset + rvaCountOffset, countBytes, 4)
                 || u32At (countBytes) <= resourceDataDirectory
                 || ! readAt (optionalHeaderOffset + directoryOffset, directory, 8))
                return false;

            resourceRva = u32At (directory);

            // Zero means the image has no resources and therefore no version.
            if (resourceRva == 0)
                return false;

            // Sized for the largest allowed count (96 * 40 = 3840 bytes); only numSections * 40
            // bytes of it are filled.
            juce::uint8 table[maxSections * sectionHeaderSize];

            // The section table starts where the optional header ends, at the size the file header
            // gives, not at a fixed offset.
            if (! readAt (optionalHeaderOffset + optionalHeaderSize, table, numSections * sectionHeaderSize))
                return false;

            for (int i = 0; i < numSections; ++i)
            {
                const auto* h = table + i * sectionHeaderSize;
                auto& s = sections[(size_t) i];

                // The 40-byte section header holds VirtualSize at +8, VirtualAddress at +12,
                // SizeOfRawData at +16 and PointerToRawData at +20.
                const auto virtualSize = u32At (h + 8);
                const auto rawSize = u32At (h + 16);

                s.virtualAddress = u32At (h + 12);
                // For the extent set next: VirtualSize 0x1200 with SizeOfRawData 0x1400 supplies
                // 0x1200 bytes, and a VirtualSize of 0 falls back to the raw size.
                s.pointerToRawData = u32At (h + 20);
                // Raw data past the virtual size is file padding that is never mapped.
                s.extent = virtualSize != 0 ? juce::jmin (virtualSize, rawSize) : rawSize;
            }

            return true;
        }

        // A resource directory: where its entries start and how many there are.
        struct Directory
        {
            // Measured from the start of the resource section, the same way entry targets are.
            uint32 offset = 0;
            // Named entries come first in the table and numbered ones after it, so numNamed is the
            // index of the first id entry.
            int numNamed = 0;
            int numEntries = 0;
        };

        bool readDirectory (uint32 offset, Directory& dir)
        {
            juce::uint8 header[resourceDirectoryHeaderSize];

            if (! readAtRva ((uint64) resourceRva + offset, header, resourceDirectoryHeaderSize))
                return false;

            dir.offset = offset;
            dir.numNamed = u16At (header + 12);
            // Both counts are 16-bit, so there are at most 131070 entries, and their 8-byte table
            // length cannot overflow.
            dir.numEntries = dir.numNamed + u16At (header + 14);

            // The whole entry table must be present; an absurd count fails here rather
            // than being walked.
            int64 unused = 0;
            return fileOffsetOf ((uint64) resourceRva + offset + resourceDirectoryHeaderSize,
                                 (uint64) dir.numEntries * resourceEntrySize, unused);
        }

        bool readEntry (const Directory& dir, int index, uint32& name, uint32& target)
        {
            juce::uint8 entry[resourceEntrySize];
            // index counts from the start of the table, with named entries included.
            const auto entryRva = (uint64) resourceRva + dir.offset + resourceDirectoryHeaderSize
                                    + (uint64) index * resourceEntrySize;

            if (! readAtRva (entryRva, entry, resourceEntrySize))
                return false;

            name = u32At (entry);
            target = u32At (entry + 4);
            return true;
        }

        // Looks through a directory's numbered entries for one with the given id. The
        // entries are read a block at a time, so a large table costs few reads.
        bool findIdEntry (const Directory& dir, uint32 id, uint32& target)
        {
            constexpr int entriesPerRead = 64;
            juce::uint8 block[entriesPerRead * resourceEntrySize];

            // Named entries are skipped. For example, 150 id entries after 2 named ones are read
            // in blocks of 64, 64 and 22.
            for (int first = dir.numNamed; first < dir.numEntries; first += entriesPerRead)
            {
                const auto count = juce::jmin (entriesPerRead, dir.numEntries - first);
                const auto rva = (uint64) resourceRva + dir.offset + resourceDirectoryHeaderSize
                                   + (uint64) first * resourceEntrySize;

                if (! readAtRva (rva, block, count * resourceEntrySize))
                    return false;

                for (int i = 0; i < count; ++i)
                {
                    if (u32At (block + i * resourceEntrySize) == id)
                    {
                        target = u32At (block + i * resourceEntrySize + 4);
                        return true;
                    }
                }
            }

            return false;
        }

        // The subdirectory an entry points at; fails for a data entry.
        bool subdirectoryOf (uint32 target, Directory& dir)
        {
            // Without the high bit, the offset is relative to the resource section, as the root's
            // offset 0 is.
            return (target & highBit) != 0 && readDirectory (target & ~highBit, dir);
        }

        // type RT_VERSION -> its first name -> that name's first language -> data entry.
        // The walk has a fixed depth and the last step must reach a data entry, so an entry
        // that points back at a directory on the path ends it rather than looping.
        bool findVersionResource (uint32& dataRva, uint32& dataSize)
        {
            Directory root;

            if (! readDirectory (0, root))
                return false;

            uint32 name = 0, target = 0;

            // Only the type level is searched by id. The name and language levels take their first
            // entry, whatever it is.
            if (! findIdEntry (root, versionResourceType, target))
                return false;

            Directory names, languages;

            // name is scratch here; only target carries from one level to the next. An empty
            // level, or a target of the wrong kind, ends the walk.
            if (! subdirectoryOf (target, names)
                 || names.numEntries == 0
                 || ! readEntry (names, 0, name, target)
                 || ! subdirectoryOf (target, languages)
                 || languages.numEntries == 0
                 || ! readEntry (languages, 0, name, target)
                 || (target & highBit) != 0)
                return false;

            juce::uint8 dataEntry[resourceDataEntrySize];

            // This offset is relative to the resource section, but the RVA stored inside the data
            // entry is relative to the image.
            if (! readAtRva ((uint64) resourceRva + target, dataEntry, resourceDataEntrySize))
                return false;

            dataRva = u32At (dataEntry);
            dataSize = u32At (dataEntry + 4);
            return true;
        }

        juce::String readFixedFileVersion (uint32 dataRva, uint32 dataSize)
        {
            // 40 + 52 = 92 bytes: the header, key and padding, then VS_FIXEDFILEINFO.
            constexpr int needed = fixedInfoOffset + fixedInfoSize;
            int64 unused = 0;

            // The whole resource must be in the file, though only its start is read.
            if (dataSize < (uint32) needed || ! fileOffsetOf (dataRva, dataSize, unused))
                return {};

            juce::uint8 block[needed];

            if (! readAtRva (dataRva, block, needed))
                return {};

            const auto length = u16At (block);
            const auto valueLength = u16At (block + 2);

            // wLength must cover the fixed info and stay within the resource; wValueLength must
            // hold a whole VS_FIXEDFILEINFO that ends inside wLength.
            if (length < needed || length > dataSize
                 || valueLength < fixedInfoSize || fixedInfoOffset + valueLength > length)
                return {};

            for (int i = 0; i < versionKeyUnits; ++i)
                if (u16At (block + versionHeaderSize + i * 2) != (uint16) versionKey[i])
                    return {};

            const auto* info = block + fixedInfoOffset;

            if (u32At (info) != fixedInfoSignature)
                return {};

            // FileVersionMS sits at +8 and FileVersionLS at +12, after the signature and the
            // structure version.
            const auto ms = u32At (info + 8);
            const auto ls = u32At (info + 12);

            return juce::String (ms >> 16) + "." + juce::String (ms & 0xffff) + "."
                 + juce::String (ls >> 16) + "." + juce::String (ls & 0xffff);
        }
    };
}

juce::String PeVersionReader::readFileVersion (juce::InputStream& stream)
{
    // A fresh PeImage is made for each call, so no section table or offsets carry over between
    // reads.
    return PeImage (stream).readVersion();
}

juce::String PeVersionReader::readFileVersion (const void* data, size_t numBytes)
{
    // A null pointer gives an empty string even when numBytes is nonzero.
    if (data == nullptr)
        return {};

    // With false, the stream reads the caller's bytes in place; they only need to live until this
    // call returns.
    juce::MemoryInputStream in (data, numBytes, false);
    return readFileVersion (in);
}

} // namespace dravel

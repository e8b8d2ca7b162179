/*
 * Checks that PeVersionReader finds the fixed file version in Windows PE binaries, and that it
 * gives empty text for every fixture without a readable version resource, for a missing file, for
 * a folder and for a null buffer. Each fixture is read two ways: as bytes loaded whole into
 * memory, and through FileVersion::of on an entry of an opened FolderHandle. Both ways must give
 * the same text. CountingStream wraps the stream a folder opens on a file and counts the bytes and
 * read calls that pass through it. This lets the last test bound how much of a 4 MB padded file
 * the reader touches.
 */
#include "platform/FileVersion.h"
#include "platform/PeVersionReader.h"

#include <gtest/gtest.h>

// The DLLs come from tests/fixtures: stand-in plug-ins built with mingw-w64 and broken
// copies derived from the 1.4.0.0 one.

namespace
{
    using dravel::FileVersion;
    using dravel::PeVersionReader;

    juce::File fixture (const juce::String& relativePath)
    {
        // An empty relativePath gives the fixture folder itself, which
        // GivesNoVersionForAMissingFileOrAFolder checks with isDirectory.
        return juce::File (DRAVEL_FIXTURE_DIR).getChildFile (relativePath);
    }

    juce::String versionFromMemory (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        // The load result is not checked: a file that fails to load leaves the fresh block empty,
        // and the reader then gets a size of zero.
        file.loadFileAsData (bytes);
        return PeVersionReader::readFileVersion (bytes.getData(), bytes.getSize());
    }

    // As the tiles read it: an entry of a folder held open, read through its own handle.
    juce::String versionThroughItsFolder (const juce::File& file)
    {
        const auto folder = dravel::FolderHandle::open (file.getParentDirectory(), dravel::FolderHandle::Rights::read);
        // The sentinel text is not a version. A folder that fails to open therefore fails every
        // EXPECT_EQ, including those expecting empty text, instead of passing quietly.
        return folder != nullptr ? FileVersion::of (*folder, file.getFileName()) : "(folder does not open)";
    }

    // Counts what the reader pulls through the stream over an open file.
    class CountingStream : public juce::InputStream
    {
    public:
        explicit CountingStream (std::unique_ptr<juce::InputStream> stream) : in (std::move (stream)) {}

        juce::int64 getTotalLength() override           { return in->getTotalLength(); }
        bool isExhausted() override                      { return in->isExhausted(); }
        juce::int64 getPosition() override              { return in->getPosition(); }
        bool setPosition (juce::int64 position) override { return in->setPosition (position); }

        // Only read is counted. Seeks through setPosition go uncounted, so the totals measure data
        // pulled, not how far the reader jumps.
        int read (void* dest, int numBytes) override
        {
            const auto got = in->read (dest, numBytes);
            // jmax keeps a negative return out of the byte total, but the call itself is still
            // counted.
            bytesRead += juce::jmax (0, got);
            ++numReads;
            return got;
        }

        std::unique_ptr<juce::InputStream> in;
        juce::int64 bytesRead = 0;
        int numReads = 0;
    };

    TEST (PeVersionReader, ReadsTheFixedFileVersionOfPluginBinaries)
    {
        const struct { const char* file; const char* version; } cases[] =
        {
            { "orvik-1.3.9.0.dll",               "1.3.9.0" },
            { "orvik-1.4.0.0.dll",               "1.4.0.0" },
            { "orvik-1.10.0.0.dll",              "1.10.0.0" },
            { "orvik-1.5.0.0.dll",               "1.5.0.0" },
            { "orvik-pe32-7.300.65535.12.dll",   "7.300.65535.12" },  // 32-bit image, all four parts
            { "orvik-padded-1.4.0.0.dll",        "1.4.0.0" },         // 4 MB overlay after the image
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.file);
            const auto file = fixture (c.file);
            ASSERT_TRUE (file.existsAsFile());

            EXPECT_EQ (versionThroughItsFolder (file), c.version);
            EXPECT_EQ (versionFromMemory (file), c.version);
        }
    }

    TEST (PeVersionReader, GivesNoVersionForFilesWithoutAReadableVersionResource)
    {
        const char* const files[] =
        {
            "orvik-no-version.dll",
            "malformed/truncated-dos-header.dll",
            "malformed/truncated-pe-headers.dll",
            "malformed/truncated-section-table.dll",
            "malformed/truncated-resource-directory.dll",
            "malformed/truncated-version-block.dll",
            "malformed/bad-pe-signature.dll",
            "malformed/pe-offset-past-end.dll",
            "malformed/unknown-optional-header-magic.dll",
            "malformed/absurd-section-count.dll",
            "malformed/resource-rva-in-no-section.dll",
            "malformed/absurd-entry-count.dll",
            "malformed/loop-type-to-root.dll",
            "malformed/loop-language-to-itself.dll",
            "malformed/version-data-past-end.dll",
            "malformed/version-size-past-end.dll",
            "malformed/bad-version-key.dll",
            "malformed/no-fixed-info-value.dll",
            "malformed/bad-fixed-info-signature.dll",
            "malformed/text-file.dll",
            "malformed/empty.dll",
        };

        for (auto* name : files)
        {
            SCOPED_TRACE (name);
            const auto file = fixture (name);
            // A missing fixture would give no version for the wrong reason.
            ASSERT_TRUE (file.existsAsFile());

            EXPECT_EQ (versionThroughItsFolder (file), juce::String());
            EXPECT_EQ (versionFromMemory (file), juce::String());
        }
    }

    TEST (PeVersionReader, GivesNoVersionForAMissingFileOrAFolder)
    {
        const auto folder = fixture ("");
        ASSERT_TRUE (folder.isDirectory());

        for (const auto& file : { fixture ("orvik-not-there.dll"), folder })
        {
            SCOPED_TRACE (file.getFullPathName());
            EXPECT_EQ (versionThroughItsFolder (file), juce::String());
        }

        // A null pointer with size zero must give empty text.
        EXPECT_EQ (PeVersionReader::readFileVersion (nullptr, 0), juce::String());
    }

    TEST (PeVersionReader, ReadsOnlySmallPiecesOfALargeFile)
    {
        const auto file = fixture ("orvik-padded-1.4.0.0.dll");
        // The fixture must really exceed 4 MiB, or the byte limit below would prove nothing.
        ASSERT_GE (file.getSize(), 4 * 1024 * 1024);

        const auto folder = dravel::FolderHandle::open (file.getParentDirectory(), dravel::FolderHandle::Rights::read);
        ASSERT_NE (folder, nullptr);
        CountingStream stream (folder->openPlainFile (file.getFileName()));
        // The wrapped stream may be null, and every forwarding call would then dereference it. The
        // assert stops the test first.
        ASSERT_NE (stream.in, nullptr);
        EXPECT_EQ (stream.getTotalLength(), file.getSize());

        EXPECT_EQ (PeVersionReader::readFileVersion (stream), "1.4.0.0");
        // Under 8 KiB in fewer than 32 reads out of a file over 4 MiB: the reader must seek to the
        // pieces it needs instead of reading through the overlay.
        EXPECT_LT (stream.bytesRead, 8 * 1024);
        EXPECT_LT (stream.numReads, 32);
    }
}

/*
 * Runs the payload packer program as a child process on small bundles built in a temporary folder,
 * and checks the archive it writes or the error it reports. runPacker launches it through env with
 * the test's SOURCE_DATE_EPOCH removed and the row's NAME=value pairs added, then collects its
 * output and exit code; pack wraps that for runs that must succeed and returns the archive's
 * bytes. make builds files and folders and then sets their times. The tests cover entry order and
 * times, identical bytes for one epoch, and refusal of faulty bundles with nothing written.
 */
#include "tests/support/PlainZip.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <utility>
#include <vector>

// The packer itself, run as the build runs it, on small bundles made by each test.
namespace
{

using Environment = juce::StringArray;   // NAME=value pairs for the packer's run

// A zone five hours east of UTC: any time that depends on the zone shows it.
const juce::String eastZone = "TZ=DRV-5";

juce::int64 utcSeconds (const juce::String& text)
{
    // Reads the text as UTC by turning a space-separated time into ISO 8601 with a Z: 2024-01-01
    // 00:00:00 gives 1704067200.
    return juce::Time::fromISO8601 (text.replaceCharacter (' ', 'T') + "Z").toMilliseconds() / 1000;
}

juce::String epoch (const juce::String& utcText)
{
    return "SOURCE_DATE_EPOCH=" + juce::String (utcSeconds (utcText));
}

struct Run
{
    // Stays -1 when the process could not start.
    int exitCode = -1;
    juce::String output;
};

Run runPacker (const juce::File& archive, const juce::File& bundle, const Environment& environment)
{
    // The test's own SOURCE_DATE_EPOCH, if any, never reaches the packer.
    juce::StringArray command { "/usr/bin/env", "-u", "SOURCE_DATE_EPOCH" };
    // env applies the row's pairs after -u removes any inherited value; a pair such as
    // SOURCE_DATE_EPOCH= still sets the name, with an empty value.
    command.addArray (environment);
    // The packer takes the archive to write first, then the bundle.
    command.addArray ({ DRAVEL_PAYLOAD_PACKER, archive.getFullPathName(), bundle.getFullPathName() });

    juce::ChildProcess process;
    Run run;

    // Both streams are captured so error text written to either can be matched.
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << command.joinIntoString (" ");
        return run;
    }

    // Reads all output before waiting, so a packer that writes a lot does not stall on a full
    // pipe.
    run.output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000))
        ADD_FAILURE() << "the packer did not finish";

    // Read only after the wait; the value is meaningless if the process had not finished.
    run.exitCode = (int) process.getExitCode();
    return run;
}

//==============================================================================
class PayloadPackerTest : public ::testing::Test
{
protected:
    struct Item
    {
        juce::String path;          // relative to the test folder; a folder ends with '/'
        // UTC in the form YYYY-MM-DD hh:mm:ss, as utcSeconds reads it.
        juce::String utcTime;
    };

    // Makes the items, each file holding its own path, then sets their times in the
    // order given: a folder after its content, since making content moves its time.
    void make (const std::vector<Item>& items)
    {
        for (const auto& item : items)
        {
            const auto file = temp / item.path;

            // A path ending in '/' makes just that folder; a file path makes its parent folders
            // first.
            if (item.path.endsWithChar ('/'))
                ASSERT_TRUE (file.createDirectory().wasOk());
            else
                ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (item.path));
        }

        for (const auto& item : items)
            ASSERT_TRUE ((temp / item.path).setLastModificationTime (juce::Time (utcSeconds (item.utcTime) * 1000)));
    }

    // A folder bundle whose names sort differently with and without case, with an
    // empty folder at its top, a file older than MS-DOS times and deeper folders,
    // which get no entry of their own.
    void makeVst3Bundle()
    {
        // moduleinfo.json's 1975 time lies before what MS-DOS times hold, so the packer writes
        // 1980-01-01 00:00:00 for it. Contents is set last because setting its subfolders' times
        // after their files would not move Contents, but making those files would.
        make ({ { "Orvik.vst3/Contents/x86_64-win/Orvik.vst3", "2026-08-09 10:11:12" },
                { "Orvik.vst3/Contents/Resources/moduleinfo.json", "1975-06-07 08:09:10" },
                { "Orvik.vst3/Contents/Resources/Zeta.txt", "2025-07-08 09:10:12" },
                { "Orvik.vst3/Plugin.ico", "2024-04-05 06:07:08" },
                { "Orvik.vst3/desktop.ini", "2023-03-04 05:06:07" },
                { "Orvik.vst3/assets/", "2021-01-02 03:04:06" },
                { "Orvik.vst3/Contents/Resources/", "2020-01-01 00:00:00" },
                { "Orvik.vst3/Contents/x86_64-win/", "2020-01-01 00:00:00" },
                { "Orvik.vst3/Contents/", "2022-02-03 04:05:06" } });
    }

    juce::MemoryBlock pack (const juce::File& bundle, const Environment& environment)
    {
        // Each pack writes to the same out.zip inside the test folder and deletes it after
        // reading, so no archive lingers in later bundle listings.
        const auto archive = temp / "out.zip";
        const auto run = runPacker (archive, bundle, environment);
        // Failures are EXPECTs, so the test keeps going with whatever bytes were read.
        EXPECT_EQ (run.exitCode, 0) << run.output;

        juce::MemoryBlock bytes;
        EXPECT_TRUE (archive.loadFileAsData (bytes));
        archive.deleteFile();
        return bytes;
    }

    dravel::test::TempFolder temp;
};

TEST_F (PayloadPackerTest, EntriesComeInOrderWithTheirOwnTimes)
{
    makeVst3Bundle();
    make ({ { "Orvik.clap", "2024-04-05 06:07:08" },
            { "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin", "2108-01-01 00:00:00" },
            { "Orvik.aaxplugin/Contents/", "2107-12-31 23:59:58" } });

    struct Row
    {
        const char* label;
        juce::String bundle;
        Environment environment;
        std::vector<std::pair<juce::String, juce::String>> entries;   // name, MS-DOS time
    };

    // The rows expect folders directly in the bundle first, then files shallower before deeper,
    // each group ordered by name ignoring case: assets before Contents, desktop.ini before
    // Plugin.ico. Times show the rules: 05:06:07 reads 05:06:06 in two-second steps; without an
    // epoch the five-hour zone moves 03:04:06 to 08:04:06; an epoch of 23:59:59 clamps later times
    // to 23:59:58.
    const std::vector<Row> rows {
        { "epoch after every time: each entry its own, in UTC whatever the zone",
          "Orvik.vst3", { eastZone, epoch ("2030-01-01 00:00:00") },
          { { "Orvik.vst3\\assets\\", "2021-01-02 03:04:06" },
            { "Orvik.vst3\\Contents\\", "2022-02-03 04:05:06" },
            { "Orvik.vst3\\desktop.ini", "2023-03-04 05:06:06" },
            { "Orvik.vst3\\Plugin.ico", "2024-04-05 06:07:08" },
            { "Orvik.vst3\\Contents\\Resources\\moduleinfo.json", "1980-01-01 00:00:00" },
            { "Orvik.vst3\\Contents\\Resources\\Zeta.txt", "2025-07-08 09:10:12" },
            { "Orvik.vst3\\Contents\\x86_64-win\\Orvik.vst3", "2026-08-09 10:11:12" } } },

        { "times later than the epoch are clamped to it",
          "Orvik.vst3", { eastZone, epoch ("2023-12-31 23:59:59") },
          { { "Orvik.vst3\\assets\\", "2021-01-02 03:04:06" },
            { "Orvik.vst3\\Contents\\", "2022-02-03 04:05:06" },
            { "Orvik.vst3\\desktop.ini", "2023-03-04 05:06:06" },
            { "Orvik.vst3\\Plugin.ico", "2023-12-31 23:59:58" },
            { "Orvik.vst3\\Contents\\Resources\\moduleinfo.json", "1980-01-01 00:00:00" },
            { "Orvik.vst3\\Contents\\Resources\\Zeta.txt", "2023-12-31 23:59:58" },
            { "Orvik.vst3\\Contents\\x86_64-win\\Orvik.vst3", "2023-12-31 23:59:58" } } },

        { "without an epoch: local times",
          "Orvik.vst3", { eastZone },
          { { "Orvik.vst3\\assets\\", "2021-01-02 08:04:06" },
            { "Orvik.vst3\\Contents\\", "2022-02-03 09:05:06" },
            { "Orvik.vst3\\desktop.ini", "2023-03-04 10:06:06" },
            { "Orvik.vst3\\Plugin.ico", "2024-04-05 11:07:08" },
            { "Orvik.vst3\\Contents\\Resources\\moduleinfo.json", "1980-01-01 00:00:00" },
            { "Orvik.vst3\\Contents\\Resources\\Zeta.txt", "2025-07-08 14:10:12" },
            { "Orvik.vst3\\Contents\\x86_64-win\\Orvik.vst3", "2026-08-09 15:11:12" } } },

        { "a CLAP bundle is its one file",
          "Orvik.clap", { eastZone, epoch ("2030-01-01 00:00:00") },
          { { "Orvik.clap", "2024-04-05 06:07:08" } } },

        { "MS-DOS times end with 2107: a later time is pinned to their last, not wrapped or refused",
          "Orvik.aaxplugin", { eastZone, epoch ("2200-01-01 00:00:00") },
          { { "Orvik.aaxplugin\\Contents\\", "2107-12-31 23:59:58" },
            { "Orvik.aaxplugin\\Contents\\x64\\Orvik.aaxplugin", "2107-12-31 23:59:58" } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        // Every row packs the one bundle named in it; the other bundles made above stay in the
        // folder untouched.
        const auto entries = dravel::test::plain_zip::readChecked (pack (temp / row.bundle, row.environment));
        ASSERT_EQ (entries.size(), row.entries.size());

        for (size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE (entries[i].name);
            EXPECT_EQ (entries[i].name, row.entries[i].first);
            EXPECT_EQ (entries[i].timeText(), row.entries[i].second);

            // Folder entries carry no data; a file's data must equal its own path, as make wrote
            // it, so each entry's bytes belong to its name.
            if (! entries[i].name.endsWithChar ('\\'))
            {
                EXPECT_EQ (entries[i].content.toString(), entries[i].name.replaceCharacter ('\\', '/'));
            }
        }
    }
}

// Two builds of one commit: the bundle staged at other times, after the commit, and
// packed in another zone gives the same bytes.
TEST_F (PayloadPackerTest, TheSameEpochGivesTheSameBytes)
{
    makeVst3Bundle();

    // Every item gets the same staging time, later than the epoch, so the clamp gives every entry
    // the epoch's time and the staging time and zone drop out.
    const auto packStagedAt = [this] (const juce::String& utcTime, const juce::String& zone)
    {
        for (const auto& item : (temp / "Orvik.vst3").findChildFiles (juce::File::findFilesAndDirectories, true))
            EXPECT_TRUE (item.setLastModificationTime (juce::Time (utcSeconds (utcTime) * 1000)));

        return pack (temp / "Orvik.vst3", { zone, epoch ("2024-06-30 12:00:00") });
    };

    const auto first = packStagedAt ("2025-01-01 00:00:00", eastZone);
    const auto second = packStagedAt ("2027-03-04 05:06:07", "TZ=DRV+7");
    EXPECT_GT (first.getSize(), 0u);
    // MemoryBlock equality compares size and bytes, so this demands identical archives.
    EXPECT_TRUE (first == second);
}

TEST_F (PayloadPackerTest, AFaultyBundleStopsTheBuildNamingBundleAndPath)
{
    const auto outside = temp / "outside";
    // A folder with one small file that the link rows point at from inside a bundle.
    ASSERT_TRUE ((outside.getChildFile ("plugin.dll")).getParentDirectory().createDirectory().wasOk()
                 && (outside.getChildFile ("plugin.dll")).replaceWithText ("x"));

    const auto link = [&] (const juce::String& path, const juce::File& target)
    {
        ASSERT_TRUE ((temp / path).getParentDirectory().createDirectory().wasOk());
        // The target is the File the call is made on; false refuses to replace an existing path at
        // the link's place.
        ASSERT_TRUE (target.createSymbolicLink (temp / path, false));
    };

    // The packer's output must contain fault; when atFault is not empty it must also name the
    // bundle as "bundle <path>: " and end with ": " plus the faulty path.
    struct Row
    {
        const char* label;
        std::vector<Item> items;
        std::function<void()> alsoMake;
        juce::String bundle, fault, atFault;    // atFault: relative to the test folder
        Environment environment {};
    };

    const juce::String time = "2024-01-01 00:00:00";
    const std::vector<Item> vst3 { { "Orvik.vst3/Contents/x86_64-win/Orvik.vst3", time }, { "Orvik.vst3/desktop.ini", time } };
    const std::vector<Item> aax { { "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin", time } };

    // A missing plug-in file is reported at the place the file is expected, so an AAX file in the
    // x86_64-win folder is still missing from x64. The epoch rows leave atFault empty, so only
    // their message is checked.
    const std::vector<Row> rows {
        { "link to a folder outside", vst3, [&] { link ("Orvik.vst3/Contents/Resources", outside); },
          "Orvik.vst3", "a symbolic link", "Orvik.vst3/Contents/Resources" },
        { "link to a file outside, at a deeper level", vst3, [&] { link ("Orvik.vst3/Contents/x86_64-win/more.dll", outside.getChildFile ("plugin.dll")); },
          "Orvik.vst3", "a symbolic link", "Orvik.vst3/Contents/x86_64-win/more.dll" },
        { "plug-in file is a link", { { "Orvik.aaxplugin/desktop.ini", time } },
          [&] { link ("Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin", outside.getChildFile ("plugin.dll")); },
          "Orvik.aaxplugin", "a symbolic link", "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" },
        { "dangling link", aax, [&] { link ("Orvik.aaxplugin/desktop.ini", outside.getChildFile ("gone")); },
          "Orvik.aaxplugin", "a symbolic link", "Orvik.aaxplugin/desktop.ini" },
        { "the bundle itself a link", {}, [&] { link ("Orvik.clap", outside.getChildFile ("plugin.dll")); },
          "Orvik.clap", "a symbolic link", "Orvik.clap" },
        { "CLAP bundle a folder", { { "Orvik.clap/Orvik.clap", time } }, {},
          "Orvik.clap", "must be a single file", "Orvik.clap" },
        { "VST3 bundle a file", { { "Orvik.vst3", time } }, {},
          "Orvik.vst3", "must be a folder", "Orvik.vst3" },
        { "AAX bundle a file", { { "Orvik.aaxplugin", time } }, {},
          "Orvik.aaxplugin", "must be a folder", "Orvik.aaxplugin" },
        { "VST3 bundle without its plug-in file",
          { { "Orvik.vst3/desktop.ini", time }, { "Orvik.vst3/Contents/Resources/moduleinfo.json", time } }, {},
          "Orvik.vst3", "no plug-in file", "Orvik.vst3/Contents/x86_64-win/Orvik.vst3" },
        { "AAX plug-in file where VST3 keeps it", { { "Orvik.aaxplugin/Contents/x86_64-win/Orvik.aaxplugin", time } }, {},
          "Orvik.aaxplugin", "no plug-in file", "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" },
        { "AAX plug-in file a folder", { { "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin/", time } }, {},
          "Orvik.aaxplugin", "no plug-in file", "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" },
        { "no bundle at all", {}, {}, "Orvik.vst3", "no such file or folder", "Orvik.vst3" },
        { "not a plug-in bundle", { { "Orvik.dll", time } }, {}, "Orvik.dll", "not a plug-in bundle", "Orvik.dll" },
        { "SOURCE_DATE_EPOCH not a number", vst3, {}, "Orvik.vst3", "SOURCE_DATE_EPOCH must be a whole number", "",
          { "SOURCE_DATE_EPOCH=yesterday" } },
        { "SOURCE_DATE_EPOCH empty", vst3, {}, "Orvik.vst3", "SOURCE_DATE_EPOCH must be a whole number", "",
          { "SOURCE_DATE_EPOCH=" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);

        // Each row starts from a test folder that holds only the outside folder.
        for (const auto& item : temp.get().findChildFiles (juce::File::findFilesAndDirectories, false))
        {
            if (item != outside)
            {
                ASSERT_TRUE (item.isSymbolicLink() ? item.deleteFile() : item.deleteRecursively());
            }
        }

        // Items come before alsoMake, so a link can go into folders the items already made.
        make (row.items);

        if (row.alsoMake)
        {
            row.alsoMake();
        }

        const auto archive = temp / "out.zip";
        const auto run = runPacker (archive, temp / row.bundle, row.environment);

        // Any nonzero exit counts as refusal; the exact code is not checked.
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (row.fault)) << run.output;

        if (row.atFault.isNotEmpty())
        {
            EXPECT_TRUE (run.output.contains ("bundle " + (temp / row.bundle).getFullPathName() + ": ")) << run.output;
            EXPECT_TRUE (run.output.trimEnd().endsWith (": " + (temp / row.atFault).getFullPathName())) << run.output;
        }

        // out.zip.partial is the name withFileExtension gives beside out.zip; neither it nor the
        // archive may exist after a refusal.
        EXPECT_FALSE (archive.exists() || archive.withFileExtension ("zip.partial").exists()) << "nothing written";
    }
}

} // namespace

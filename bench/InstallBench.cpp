// Installing all three formats from full-size archives (about 10 MB each, holding 17 MB
// plug-in files) against plain `unzip -o -q` of the same archives, in one run, and the
// memory an install needs on top of the archives themselves. The install flushes what
// it writes before it replaces anything; unzip flushes nothing, so the run also prints
// the ratio against unzip followed by a flush of every file and folder it wrote, and the
// filesystem it ran on (a flush costs nothing on tmpfs).
//
//   dravel_install_bench [benchmark flags]

#include "bench/MedianReporter.h"
#include "main_view/FormatState.h"
#include "main_view/InstallEngine.h"
#include "platform/FolderHandle.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
    constexpr double ratioLimit = 1.3;

    // More than this much growth means more than one archive copy was alive at a time.
    constexpr double copiesLimit = 1.5;

    const char* const peakMemoryChildFlag = "--peak-memory-child";

    struct Format
    {
        const char* archive;
        const char* bundle;
        const char* pluginPath;   // inside the install folder
    };

    const Format formats[] =
    {
        { "vst3.zip", "Orvik.vst3",      "Orvik.vst3/Contents/x86_64-win/Orvik.vst3" },
        { "clap.zip", "Orvik.clap",      "Orvik.clap" },
        { "aax.zip",  "Orvik.aaxplugin", "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin" },
    };

    juce::File archiveFile (int format)
    {
        return juce::File (DRAVEL_BENCH_ARCHIVE_DIR).getChildFile (formats[format].archive);
    }

    // The archives held in memory, as the installer holds them in its executable.
    struct Archives
    {
        juce::MemoryBlock data[3];

        bool load()
        {
            for (int f = 0; f < 3; ++f)
                if (! archiveFile (f).loadFileAsData (data[f]) || data[f].getSize() == 0)
                    return false;

            return true;
        }

        size_t largest() const
        {
            return juce::jmax (data[0].getSize(), data[1].getSize(), data[2].getSize());
        }
    };

    juce::File installFolder (const juce::File& root, int format)
    {
        return root.getChildFile (juce::String ("format") + juce::String (format));
    }

    bool installAll (const Archives& archives, const juce::File& root)
    {
        bool ok = true;

        for (int f = 0; f < 3; ++f)
            ok = dravel::InstallEngine::install (installFolder (root, f), formats[f].bundle,
                                                 archives.data[f].getData(), archives.data[f].getSize()) && ok;

        return ok;
    }

    // Runs a program and waits for it. Its output goes to outputFile, or to /dev/null
    // when that is empty; with inheritOutput it shares this process's output.
    int run (const std::vector<std::string>& args, const std::string& outputFile = {}, bool inheritOutput = false)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (! inheritOutput)
        {
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO,
                                              outputFile.empty() ? "/dev/null" : outputFile.c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        }

        std::vector<char*> argv;

        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));

        argv.push_back (nullptr);

        pid_t pid = 0;
        const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return -1;

        int status = 0;

        while (waitpid (pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;

        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // unzip's exit code 1 means "warnings, but everything was extracted".
    bool unzipAll (const juce::File& root, const std::string& outputFile = {})
    {
        bool ok = root.createDirectory();   // unzip makes only the last folder of -d

        for (int f = 0; f < 3; ++f)
        {
            const auto result = run ({ "unzip", "-o", "-q", archiveFile (f).getFullPathName().toStdString(),
                                       "-d", installFolder (root, f).getFullPathName().toStdString() },
                                     outputFile.empty() ? std::string() : outputFile + juce::String (f).toStdString());
            ok = ok && (result == 0 || result == 1);
        }

        return ok;
    }

    // Puts what unzip wrote on disk as the engine puts what it writes: each bundle with
    // everything in it, then its install folder.
    bool flushBundles (const juce::File& root)
    {
        bool ok = true;

        for (int f = 0; f < 3; ++f)
        {
            const auto folder = dravel::FolderHandle::open (installFolder (root, f), dravel::FolderHandle::Rights::change);
            ok = folder != nullptr && folder->flushTree (formats[f].bundle) && folder->flush() && ok;
        }

        return ok;
    }

    // The filesystem that holds a folder, from the mount table: the longest mount point
    // that the folder lies below.
    std::string filesystemOf (const juce::File& folder)
    {
        std::ifstream table ("/proc/self/mountinfo");
        const auto path = folder.getFullPathName().toStdString() + "/";
        std::string best, found = "unknown";

        for (std::string line; std::getline (table, line);)
        {
            // ID parent major:minor root mount-point options ... - type source options
            std::istringstream fields (line);
            std::string id, parent, device, root, mountPoint;
            fields >> id >> parent >> device >> root >> mountPoint;
            const auto dash = line.find (" - ");

            if (dash == std::string::npos)
                continue;

            const auto prefix = mountPoint == "/" ? mountPoint : mountPoint + "/";

            if (path.rfind (prefix, 0) == 0 && prefix.size() > best.size())
            {
                std::istringstream rest (line.substr (dash + 3));
                std::string type, source;
                rest >> type >> source;
                best = prefix;
                found = type + " (" + source + ", mounted at " + mountPoint + ")";
            }
        }

        return found;
    }

    // Whether each format's plug-in file came out whole, readable as the installed version.
    bool complete (const juce::File& root)
    {
        for (int f = 0; f < 3; ++f)
            if (dravel::FormatState::read (installFolder (root, f), "Orvik", "1.4.0", f).statusText != "v1.4.0.0 INSTALLED")
                return false;

        return true;
    }

    long statusKilobytes (const char* field)
    {
        std::ifstream in ("/proc/self/status");
        const std::string key = std::string (field) + ":";

        for (std::string line; std::getline (in, line);)
            if (line.rfind (key, 0) == 0)
                return std::stol (line.substr (key.size()));

        return -1;
    }

    // Linux sets the peak resident size back to the current one when "5" is written here.
    bool resetPeakResidentSize()
    {
        auto* f = std::fopen ("/proc/self/clear_refs", "w");

        if (f == nullptr)
            return false;

        const bool written = std::fputs ("5", f) >= 0;
        return std::fclose (f) == 0 && written;
    }

    double megabytes (double bytes)   { return bytes / 1.0e6; }

    // /proc/self/status counts in units of 1024 bytes.
    double statusMegabytes (long kilobytes)   { return megabytes (kilobytes * 1024.0); }

    // Runs in a fresh process, so that nothing of the benchmarks' own allocations counts.
    // The archives are loaded first; the peak resident size is then reset, and what the
    // three installs add to it is the memory the install needs.
    int measurePeakMemory (const juce::File& root)
    {
        Archives archives;

        if (! archives.load())
            return 2;

        root.deleteRecursively();

        const bool peakReset = resetPeakResidentSize();
        const auto baseline = statusKilobytes (peakReset ? "VmHWM" : "VmRSS");

        std::printf ("peak memory: resident before the installs %.1f MB (archives %.1f + %.1f + %.1f MB loaded)%s\n",
                     statusMegabytes (baseline), megabytes ((double) archives.data[0].getSize()),
                     megabytes ((double) archives.data[1].getSize()), megabytes ((double) archives.data[2].getSize()),
                     peakReset ? "" : " [peak could not be reset; growth measured from the current size]");

        long growth = 0;

        for (int f = 0; f < 3; ++f)
        {
            if (! dravel::InstallEngine::install (installFolder (root, f), formats[f].bundle,
                                                  archives.data[f].getData(), archives.data[f].getSize()))
            {
                std::printf ("peak memory: install of %s failed\n", formats[f].bundle);
                return 2;
            }

            growth = statusKilobytes ("VmHWM") - baseline;
            std::printf ("peak memory: after %-16s peak growth %6.1f MB\n", formats[f].bundle, statusMegabytes (growth));
        }

        const auto copies = growth * 1024.0 / (double) archives.largest();
        const bool oneAtATime = copies <= copiesLimit;
        std::printf ("peak memory: growth over all three installs %.1f MB = %.2f x the largest archive (%.1f MB), "
                     "at most one archive copy at a time: %s\n",
                     statusMegabytes (growth), copies, megabytes ((double) archives.largest()), oneAtATime ? "yes" : "NO");

        root.deleteRecursively();
        return oneAtATime ? 0 : 1;
    }

    void listFiles (const juce::File& root)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();
            std::printf ("    %s%s  %lld bytes\n", file.getRelativePathFrom (root).toRawUTF8(),
                         entry.isDirectory() ? "/" : "", (long long) entry.getFileSize());
        }
    }

    // One extraction each way before measuring: both must produce the whole bundles,
    // and what unzip makes of the backslash names is shown.
    bool checkBothWays (const Archives& archives, const juce::File& scratch)
    {
        const auto byEngine = scratch.getChildFile ("check-engine");
        const auto byUnzip = scratch.getChildFile ("check-unzip");
        const auto unzipOutput = scratch.getChildFile ("unzip-output-").getFullPathName().toStdString();

        if (! installAll (archives, byEngine) || ! complete (byEngine))
        {
            std::printf ("the install engine did not produce the three bundles\n");
            return false;
        }

        const bool unzipped = unzipAll (byUnzip, unzipOutput);

        std::printf ("unzip -o -q of the three archives %s; it printed:\n", unzipped ? "succeeded" : "FAILED");

        for (int f = 0; f < 3; ++f)
        {
            const auto printed = scratch.getChildFile ("unzip-output-" + juce::String (f)).loadFileAsString().trimEnd();
            std::printf ("  %s: %s\n", formats[f].archive,
                         printed.isEmpty() ? "(nothing)" : ("\n    " + printed.replace ("\n", "\n    ")).toRawUTF8());
        }

        std::printf ("unzip wrote:\n");
        listFiles (byUnzip);
        std::printf ("the same bundles as the engine's: %s\n", complete (byUnzip) ? "yes" : "NO");

        byEngine.deleteRecursively();
        byUnzip.deleteRecursively();
        return unzipped;
    }
}

int main (int argc, char** argv)
{
    const juce::File scratch (DRAVEL_BENCH_SCRATCH_DIR);

    if (argc == 2 && std::strcmp (argv[1], peakMemoryChildFlag) == 0)
        return measurePeakMemory (scratch.getChildFile ("peak-memory"));

    Archives archives;

    if (! archives.load())
    {
        std::fprintf (stderr, "cannot read the archives in %s\n", DRAVEL_BENCH_ARCHIVE_DIR);
        return 2;
    }

    scratch.deleteRecursively();
    scratch.createDirectory();

    const auto filesystem = filesystemOf (scratch);
    std::printf ("scratch folder: %s\nfilesystem: %s%s\n", scratch.getFullPathName().toRawUTF8(), filesystem.c_str(),
                 filesystem.rfind ("tmpfs", 0) == 0 || filesystem.rfind ("ramfs", 0) == 0
                     ? " -- held in memory: flushes cost nothing here, so the ratios below say little" : "");

    for (int f = 0; f < 3; ++f)
    {
        juce::ZipFile zip (archiveFile (f));
        juce::int64 unpacked = 0;

        for (int e = 0; e < zip.getNumEntries(); ++e)
            unpacked += zip.getEntry (e)->uncompressedSize;

        std::printf ("%s: %.2f MB, %d entries, %.2f MB unpacked\n", formats[f].archive,
                     megabytes ((double) archives.data[f].getSize()), zip.getNumEntries(), megabytes ((double) unpacked));
    }

    if (! checkBothWays (archives, scratch))
    {
        scratch.deleteRecursively();
        return 2;
    }

    std::printf ("\n");
    std::fflush (stdout);

    // Each fresh run gets install folders that do not exist yet, made outside the timing.
    const auto freshRoot = scratch.getChildFile ("fresh");
    const auto replaceRoot = scratch.getChildFile ("replace");

    std::vector<benchmark::internal::Benchmark*> benchmarks;

    benchmarks.push_back (benchmark::RegisterBenchmark ("Install/unzip", [&] (benchmark::State& state)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            freshRoot.deleteRecursively();
            state.ResumeTiming();

            if (! unzipAll (freshRoot))
                state.SkipWithError ("unzip failed");
        }
    }));

    benchmarks.push_back (benchmark::RegisterBenchmark ("Install/unzip-then-flush", [&] (benchmark::State& state)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            freshRoot.deleteRecursively();
            state.ResumeTiming();

            if (! unzipAll (freshRoot) || ! flushBundles (freshRoot))
                state.SkipWithError ("unzip or the flush failed");
        }
    }));

    benchmarks.push_back (benchmark::RegisterBenchmark ("Install/engine-into-empty-folders", [&] (benchmark::State& state)
    {
        for (auto _ : state)
        {
            state.PauseTiming();
            freshRoot.deleteRecursively();
            state.ResumeTiming();

            if (! installAll (archives, freshRoot))
                state.SkipWithError ("install failed");
        }
    }));

    // Every run replaces the bundles that the run before it installed: staging, setting
    // the old bundle aside and deleting it are all timed.
    benchmarks.push_back (benchmark::RegisterBenchmark ("Install/engine-over-installed", [&] (benchmark::State& state)
    {
        if (! installAll (archives, replaceRoot))
            state.SkipWithError ("first install failed");

        for (auto _ : state)
            if (! installAll (archives, replaceRoot))
                state.SkipWithError ("install failed");
    }));

    for (auto* b : benchmarks)
        b->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2)->Repetitions (7)->DisplayAggregatesOnly();

    dravel::bench::MedianReporter reporter;

    if (! reporter.runInterleaved (argc, argv))
        return 2;

    const bool replacedWhole = ! replaceRoot.exists() || complete (replaceRoot);

    std::printf ("\n");
    const bool fast = reporter.reportRatio ("install over installed bundles / unzip",
                                            "Install/engine-over-installed", "Install/unzip", ratioLimit);
    reporter.reportRatio ("install over installed bundles / unzip then flush (for comparison)",
                          "Install/engine-over-installed", "Install/unzip-then-flush");
    reporter.reportRatio ("install into empty folders / unzip (for comparison)",
                          "Install/engine-into-empty-folders", "Install/unzip");
    std::printf ("filesystem: %s\n", filesystem.c_str());

    if (! replacedWhole)
        std::printf ("the bundles installed over the old ones are NOT complete\n");

    std::printf ("\n");
    std::fflush (stdout);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const bool lean = run ({ self, peakMemoryChildFlag }, {}, true) == 0;
    scratch.deleteRecursively();

    return fast && lean && replacedWhole && ! reporter.anyFailed() ? 0 : 1;
}

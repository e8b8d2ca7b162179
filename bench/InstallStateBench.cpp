// The tiles read the whole install state of all three formats on every paint. Reading a
// version must not cost more for a full-size plug-in (17 MB) than for a tiny one: this
// compares the two in one run and prints the ratio.

#include "bench/MedianReporter.h"
#include "main_view/FormatState.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    const juce::String productName ("Orvik");
    const juce::String productVersion ("1.4.0");
    constexpr double ratioLimit = 1.2;

    // Where each format keeps the file whose version resource is read.
    const char* const pluginPaths[] =
    {
        "Orvik.vst3/Contents/x86_64-win/Orvik.vst3",
        "Orvik.clap",
        "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin",
    };

    // Writing back the freshly copied 17 MB files while the reads are timed would be
    // charged to the large files alone.
    bool flushToDisk (const juce::File& file)
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd < 0)
            return false;

        const bool synced = ::fsync (fd) == 0;
        return ::close (fd) == 0 && synced;
    }

    // Three install folders, one per format, each holding an installed bundle whose
    // plug-in file is a copy of the given DLL.
    struct InstalledFormats
    {
        std::vector<juce::File> folders;

        bool lay (const juce::File& root, const juce::File& plugin)
        {
            for (int format = 0; format < 3; ++format)
            {
                const auto folder = root.getChildFile ("format" + juce::String (format));
                const auto target = folder.getChildFile (pluginPaths[format]);

                if (! target.getParentDirectory().createDirectory() || ! plugin.copyFileTo (target) || ! flushToDisk (target))
                    return false;

                // Measuring a path that does not read the version would prove nothing.
                if (dravel::FormatState::read (folder, productName, productVersion, format).statusText != "v1.4.0.0 INSTALLED")
                    return false;

                folders.push_back (folder);
            }

            return true;
        }
    };

    void readAllThree (benchmark::State& state, const InstalledFormats* formats)
    {
        for (auto _ : state)
        {
            for (int format = 0; format < 3; ++format)
            {
                auto s = dravel::FormatState::read (formats->folders[(size_t) format], productName, productVersion, format);
                benchmark::DoNotOptimize (s);
            }
        }
    }
}

int main (int argc, char** argv)
{
    const juce::File scratch (DRAVEL_BENCH_SCRATCH_DIR);
    const juce::File smallPlugin (DRAVEL_BENCH_SMALL_PLUGIN), largePlugin (DRAVEL_BENCH_LARGE_PLUGIN);

    scratch.deleteRecursively();

    InstalledFormats small, large;

    if (! small.lay (scratch.getChildFile ("small"), smallPlugin) || ! large.lay (scratch.getChildFile ("large"), largePlugin))
    {
        std::fprintf (stderr, "cannot lay out the installed bundles under %s\n", scratch.getFullPathName().toRawUTF8());
        scratch.deleteRecursively();
        return 2;
    }

    std::printf ("plug-in files: %lld bytes (small), %lld bytes (large)\n",
                 (long long) smallPlugin.getSize(), (long long) largePlugin.getSize());

    for (auto& [name, formats] : { std::pair { "InstallState/small", &small }, std::pair { "InstallState/large", &large } })
        benchmark::RegisterBenchmark (name, readAllThree, formats)
            ->Unit (benchmark::kMicrosecond)
            ->Repetitions (31)
            ->MinTime (0.05)
            ->DisplayAggregatesOnly();

    // The two sizes take turns in many short runs.
    dravel::bench::MedianReporter reporter;

    if (! reporter.runInterleaved (argc, argv))
        return 2;
    scratch.deleteRecursively();

    std::printf ("\n");
    const bool met = reporter.reportRatio ("install state, 17 MB / 13 KB plug-in files",
                                           "InstallState/large", "InstallState/small", ratioLimit);
    return met && ! reporter.anyFailed() ? 0 : 1;
}

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dravel::bench
{
    // Prints what the console reporter prints and keeps each benchmark's median real
    // time, so that a program can compare two benchmarks measured in the same run.
    class MedianReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.error_occurred)
                    failed = true;
                else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    medians[run.run_name.function_name] = run.GetAdjustedRealTime()
                                                          / benchmark::GetTimeUnitMultiplier (run.time_unit);
            }
        }

        // Median seconds per iteration; 0 when the benchmark did not run or failed.
        double secondsOf (const std::string& name) const
        {
            const auto found = medians.find (name);
            return found != medians.end() ? found->second : 0.0;
        }

        bool anyFailed() const   { return failed; }

        // Runs every registered benchmark, the cases taking turns at random so
        // that a slow spell of the machine hits them alike. Returns false when
        // the command line held arguments that the library does not know.
        bool runInterleaved (int argc, char** argv)
        {
            std::vector<char*> args (argv, argv + argc);
            std::string interleave ("--benchmark_enable_random_interleaving=true");
            args.insert (args.begin() + 1, interleave.data());
            int numArgs = (int) args.size();

            benchmark::Initialize (&numArgs, args.data());

            if (benchmark::ReportUnrecognizedArguments (numArgs, args.data()))
                return false;

            benchmark::RunSpecifiedBenchmarks (this);
            benchmark::Shutdown();
            return true;
        }

        // Prints "<label>: <ratio> (<numerator> / <denominator>), target at most <limit>: met|MISSED"
        // and tells whether the target was met. With no limit it prints the ratio alone.
        bool reportRatio (const char* label, const std::string& numerator, const std::string& denominator,
                          double limit = 0.0) const
        {
            const auto top = secondsOf (numerator), bottom = secondsOf (denominator);

            if (top <= 0.0 || bottom <= 0.0)
            {
                std::printf ("%s: not measured (%s or %s missing)\n", label, numerator.c_str(), denominator.c_str());
                return false;
            }

            const auto ratio = top / bottom;
            std::printf ("%s: %.3f (%s %.3f ms / %s %.3f ms)", label, ratio, numerator.c_str(), top * 1e3,
                         denominator.c_str(), bottom * 1e3);

            if (limit <= 0.0)
            {
                std::printf ("\n");
                return true;
            }

            const bool met = ratio <= limit;
            std::printf (", target at most %.2f: %s\n", limit, met ? "met" : "MISSED");
            return met;
        }

    private:
        std::map<std::string, double> medians;
        bool failed = false;
    };
}

// Another copy of the installer at work, for the whole-program tests: takes the
// install lock as the installer does, installs the VST3 bundle into the folder
// given, and stays a while between making its staging folder and filling it.
// Exits 0 when its own bundle went in complete.
//
//   dravel_slow_install <lock folder> <VST3 folder> <seconds to stay>

#include "BinaryData.h"
#include "main_view/InstallEngine.h"
#include "platform/FolderHandle.h"
#include "platform/MachineLock.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s <lock folder> <VST3 folder> <seconds>\n", argv[0]);
        return 2;
    }

    const juce::File locks (juce::String::fromUTF8 (argv[1]));
    const juce::File vst3 (juce::String::fromUTF8 (argv[2]));
    const auto seconds = juce::String (argv[3]).getIntValue();

    const dravel::MachineLock lock ("Dravel-Orvik", locks, juce::RelativeTime::seconds (60));

    if (! lock.isHeld())
        return 3;

    dravel::FolderHandle::testHooks.made = [seconds] (const juce::File&)
    {
        static bool stayed = false;

        if (! std::exchange (stayed, true))
            juce::Thread::sleep (seconds * 1000);
    };

    return dravel::InstallEngine::install (vst3, "Orvik.vst3", BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize) ? 0 : 1;
}

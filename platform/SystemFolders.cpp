#include "platform/SystemFolders.h"

namespace dravel
{
    SystemFolders SystemFolders::underRoot (const juce::File& root)
    {
        return { root.getChildFile ("ProgramData"),
                 root.getChildFile ("Temp"),
                 root.getChildFile ("Common Files") };
    }

    SystemFolders SystemFolders::forThisMachine()
    {
       #if JUCE_WINDOWS
        return { juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
                 juce::File::getSpecialLocation (juce::File::tempDirectory),
                 juce::File ("C:/Program Files/Common Files") };
       #else
        const auto root = juce::SystemStats::getEnvironmentVariable ("DRAVEL_SYSTEM_ROOT", {});

        if (root.isNotEmpty())
            return underRoot (juce::File::getCurrentWorkingDirectory().getChildFile (root));

        return { juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
                 juce::File::getSpecialLocation (juce::File::tempDirectory),
                 juce::File ("/usr/local/lib") };
       #endif
    }
}

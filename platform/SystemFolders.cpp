/*
 * Builds the folders the installer uses, either from the platform or, outside Windows, from a root
 * named in DRAVEL_SYSTEM_ROOT.
 */
#include "platform/SystemFolders.h"

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace dravel
{
    // Only names children of root; nothing is created or checked, so the folders may not exist
    // yet.
    SystemFolders SystemFolders::underRoot (const juce::File& root)
    {
        return { root.getChildFile ("ProgramData"),
                 root.getChildFile ("Temp"),
                 root.getChildFile ("Run"),
                 root.getChildFile ("Common Files") };
    }

    SystemFolders SystemFolders::forThisMachine()
    {
       #if JUCE_WINDOWS
        return { juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
                 juce::File::getSpecialLocation (juce::File::tempDirectory),
                 juce::File(),
                 juce::File ("C:/Program Files/Common Files") };
       #else
        const auto root = juce::SystemStats::getEnvironmentVariable ("DRAVEL_SYSTEM_ROOT", {});

        // A relative root is resolved against the current working directory, so the result depends
        // on where the process was started.
        if (root.isNotEmpty())
            return underRoot (juce::File::getCurrentWorkingDirectory().getChildFile (root));

        // A relative runtime folder is to be ignored, as if it were not set.
        const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
        // geteuid gives the effective user, so a process running as root gets /run. Any other user
        // without an absolute XDG_RUNTIME_DIR gets an empty File.
        const auto locks = ::geteuid() == 0          ? juce::File ("/run")
                         : runtime.startsWithChar ('/') ? juce::File (runtime)
                                                        : juce::File();

        return { juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory),
                 juce::File::getSpecialLocation (juce::File::tempDirectory),
                 locks,
                 juce::File ("/usr/local/lib") };
       #endif
    }
}

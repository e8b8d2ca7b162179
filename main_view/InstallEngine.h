#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // Puts a format's bundle into, or takes it out of, its install folder.
    //
    // An install never leaves a half-written bundle: the archive is extracted
    // into a fresh staging folder beside the bundle, and only a complete
    // extraction takes the old bundle's place. A failure leaves exactly what
    // was there before. An empty install folder (a settings file without the
    // format's entry) is never touched, so nothing is ever written or deleted
    // relative to the root of a drive or the working folder.
    class InstallEngine
    {
    public:
        // Returns true when the folder now holds the archive's complete bundle.
        static bool install (const juce::File& installFolder, const juce::String& bundleName,
                             const void* archiveData, size_t archiveSize);

        // Returns true when nothing of the bundle is left.
        static bool uninstall (const juce::File& installFolder, const juce::String& bundleName);

        // Prefix of the staging and set-aside folders kept beside a bundle
        // while it is replaced; a leftover one can be deleted by hand.
        static constexpr const char* workFolderPrefix = ".dravel-";
    };
}

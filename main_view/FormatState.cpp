#include "main_view/FormatState.h"

#include "main_view/NameTables.h"
#include "platform/FileVersion.h"

namespace dravel
{
    juce::File FormatState::bundleOf (const juce::File& installFolder, const juce::String& productName, int format)
    {
        // A format without a folder has no bundle. Its name alone would resolve
        // against the root of the drive, where a stray file would pass for an
        // installed plug-in.
        if (installFolder == juce::File())
            return {};

        return installFolder.getChildFile (productName + formatExtensions[format]);
    }

    bool FormatState::isInstalled (const juce::File& installFolder, const juce::String& productName, int format)
    {
        return bundleOf (installFolder, productName, format).exists();
    }

    FormatState FormatState::read (const juce::File& installFolder, const juce::String& productName,
                                   const juce::String& productVersion, int format)
    {
        FormatState state;
        state.bundleFile = bundleOf (installFolder, productName, format);
        state.installed = state.bundleFile.exists();

        if (! state.installed)
        {
            state.statusText = "NOT INSTALLED";
            return state;
        }

        // The bundle folders keep the plug-in file, under the bundle's own name,
        // in a folder per platform; a CLAP bundle is the plug-in file itself.
        const auto bundleName = productName + formatExtensions[format];
        const auto pluginFile = format == 0 ? state.bundleFile.getChildFile ("Contents/x86_64-win/" + bundleName)
                              : format == 2 ? state.bundleFile.getChildFile ("Contents/x64/" + bundleName)
                                            : state.bundleFile;

        state.installedVersion = FileVersion::of (pluginFile);
        state.needsUpdate = state.installedVersion.isNotEmpty()
                            && state.installedVersion.compareNatural (productVersion) < 0;

        state.statusText = (state.installedVersion.isNotEmpty() ? "v" + state.installedVersion + " " : juce::String())
                           + (state.needsUpdate ? "NEEDS UPDATE" : "INSTALLED");
        return state;
    }
}

#include "main_view/FormatState.h"

#include "main_view/NameTables.h"
#include "platform/FileVersion.h"
#include "platform/FolderHandle.h"

namespace dravel
{
    namespace
    {
        // The bundle folders keep the plug-in file, under the bundle's own name,
        // in a folder per platform; a CLAP bundle is the plug-in file itself.
        // Below the install folder nothing is followed: a user may put a link
        // or a pipe anywhere there, and the tiles read this on every paint.
        juce::String installedVersionOf (const juce::File& installFolder, const juce::String& bundleName, int format)
        {
            auto folder = FolderHandle::open (installFolder, FolderHandle::Rights::read);

            if (format != 1)
                for (const auto& name : juce::StringArray { bundleName, "Contents", format == 0 ? "x86_64-win" : "x64" })
                    folder = folder != nullptr ? folder->openFolder (name) : nullptr;

            return folder != nullptr ? FileVersion::of (*folder, bundleName) : juce::String();
        }
    }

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

        state.installedVersion = installedVersionOf (installFolder, productName + formatExtensions[format], format);
        state.needsUpdate = state.installedVersion.isNotEmpty()
                            && state.installedVersion.compareNatural (productVersion) < 0;

        state.statusText = (state.installedVersion.isNotEmpty() ? "v" + state.installedVersion + " " : juce::String())
                           + (state.needsUpdate ? "NEEDS UPDATE" : "INSTALLED");
        return state;
    }
}

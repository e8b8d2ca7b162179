#pragma once

#include <juce_core/juce_core.h>

namespace dravel
{
    // What one format's install folder holds, read afresh from the disk on each
    // call; nothing is cached, so the window follows changes made by anyone.
    // Formats are indexed 0 VST3, 1 CLAP, 2 AAX.
    class FormatState
    {
    public:
        juce::File bundleFile;
        bool installed = false;
        juce::String installedVersion;
        bool needsUpdate = false;
        juce::String statusText;

        // The plug-in's bundle for a format: the product name followed by the
        // format's extension, inside the install folder. Empty when the format
        // has no folder; nothing exists there, so it is not installed.
        static juce::File bundleOf (const juce::File& installFolder, const juce::String& productName, int format);

        // Existence alone: a file or a folder of the bundle's name.
        static bool isInstalled (const juce::File& installFolder, const juce::String& productName, int format);

        // The whole state, including the version resource of the plug-in file.
        static FormatState read (const juce::File& installFolder, const juce::String& productName,
                                 const juce::String& productVersion, int format);
    };
}

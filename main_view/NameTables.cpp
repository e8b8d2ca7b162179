#include "main_view/NameTables.h"

const juce::StringArray pageNames { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES" };

// The two AudioUnit names are kept for the maker's other installers; this one
// installs only the first three formats.
const juce::StringArray formatNames { "VST3", "CLAP", "AAX", "AudioUnit V2", "AudioUnit V3" };

const juce::StringArray formatExtensions { ".vst3", ".clap", ".aaxplugin" };

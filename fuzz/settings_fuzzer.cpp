// Feeds arbitrary bytes to the settings-file reader as if they were the shared settings
// file. Besides the sanitizers' own checks and the one-second limit per input that
// fuzz/run.sh sets for this fuzzer (a reader that loops or expands without bound fails
// it), every accepted text must survive what the settings panel does with it: set a
// folder, write the document back as the installer writes it, and read it again with
// nothing lost. A text the reader takes once must never become one it refuses at every
// later start; the seeds include texts at the reader's limits, where the written form
// (which gains an XML declaration, say) differs most from the text that was read.

#include "main_view/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using dravel::SettingsFile;

namespace
{
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "settings_fuzzer: %s\n", what);
        std::abort();
    }
}

bool sameAttributes (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.getNumAttributes() != b.getNumAttributes())
        return false;

    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto root = SettingsFile::parse (data, size);

    if (root == nullptr)
        return 0;

    // A folder picked in the panel: the accepted text's own first attribute value,
    // so that whatever characters the reader let through must be written readably.
    const auto picked = root->getNumAttributes() > 0 ? root->getAttributeValue (0) : juce::String ("/picked");
    root->setAttribute (juce::Identifier (SettingsFile::formatKeys[0]), picked);

    const auto written = root->toString (juce::XmlElement::TextFormat()).toStdString();
    const auto reread = SettingsFile::parse (written.data(), written.size());

    require (reread != nullptr, "an accepted text, once the installer has rewritten it, is refused");
    require (reread->getTagName() == root->getTagName(), "the root element's name changed on the way back");
    require (sameAttributes (*root, *reread), "an attribute changed on the way back");
    return 0;
}

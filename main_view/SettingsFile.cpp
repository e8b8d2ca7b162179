#include "main_view/SettingsFile.h"

namespace dravel
{

int SettingsFile::formatIndexForKey (const juce::String& key)
{
    for (int i = 0; i < numFormats; ++i)
        if (key == formatKeys[i])
            return i;

    return -1;
}

juce::File SettingsFile::locate (const juce::File& settingsFolder)
{
    return settingsFolder.getChildFile (fileName);
}

void SettingsFile::applyAtStartup (const juce::File& settingsFolder, juce::File (&formatFolders)[numFormats])
{
    auto settingsFile = locate (settingsFolder);

    if (settingsFile.existsAsFile())
    {
        // A file that doesn't parse is left as it is, and the defaults serve:
        // rewriting it would throw away whatever someone meant to put there.
        if (auto root = read (settingsFile))
        {
            for (int i = 0; i < numFormats; ++i)
            {
                // Only a full path names a folder: anything else would be taken
                // relative to wherever the installer was started, and installed
                // into. Such a format is left without a folder, like a missing key.
                const auto path = root->getStringAttribute (formatKeys[i]);
                formatFolders[i] = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

                // An empty path names no folder; creating "it" would only fail,
                // or worse, land somewhere relative to wherever we were started.
                if (formatFolders[i] != juce::File() && ! formatFolders[i].exists())
                    formatFolders[i].createDirectory();
            }
        }

        return;
    }

    // The maker's folder is deliberately not created here: without it the write
    // fails, the defaults serve for this run, and the next start tries again.
    juce::XmlElement root (rootElementName);
    root.setAttribute (juce::Identifier (noteAttribute), settingsNote);
    root.setAttribute (juce::Identifier (formatKeys[1]), formatFolders[1].getFullPathName());
    root.setAttribute (juce::Identifier (formatKeys[0]), formatFolders[0].getFullPathName());
    root.setAttribute (juce::Identifier (formatKeys[2]), formatFolders[2].getFullPathName());

    write (root, settingsFile);
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    return juce::parseXML (file);
}

bool SettingsFile::write (const juce::XmlElement& document, const juce::File& file)
{
    // Replacing the target goes through a rename, with a copy as the fallback,
    // and that fallback removes an empty folder standing in the file's place.
    // A folder there is someone else's; leave it alone.
    if (file.isDirectory())
        return false;

    return document.writeTo (file, juce::XmlElement::TextFormat());
}

bool SettingsFile::setKey (const juce::File& file, const juce::String& key, const juce::String& value)
{
    auto root = read (file);

    if (root == nullptr)
        return false;

    root->setAttribute (juce::Identifier (key), value);
    return write (*root, file);
}

} // namespace dravel

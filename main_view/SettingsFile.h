#pragma once

#include "platform/FolderHandle.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace dravel
{


/*  The small XML file that all of the maker's installers share for their three
    install folders. Its root element carries one attribute per format and a
    note for people who open the file by hand; the installer never reads the note.

    Every write goes through write(), so that the text layout stays the same
    whichever installer last touched the file.

    The maker's folder lies in the machine-wide application-data folder, which
    any local user may write to, and the installer runs with administrator
    rights. So the file is reached only through a handle on the maker's folder
    (never a link in its place), and only a small plain file is read or
    replaced there; anything else at the name counts as a file that does not
    parse.
*/
class SettingsFile
{
public:
    static constexpr const char* fileName = "DravelSettings.txt";
    static constexpr const char* rootElementName = "Dravel_Settings";
    static constexpr const char* noteAttribute = "Important_Note:";

    static constexpr const char* settingsNote =
        "These are the paths that all Morvane installers will use for their respective formats. "
        "Edit them to personal taste, but keep in mind that some formats have specific homes. "
        "Use this feature at your own risk; follow the naming and separator conventions exactly as you see them, "
        "or you could end up with unintended consequences. "
        "If you delete this file, the next time you run the Dravel for any MV product, "
        "a new one with the default locations will be written.";

    // Indexed by format: 0 VST3, 1 CLAP, 2 AAX.
    static constexpr int numFormats = 3;
    static constexpr const char* formatKeys[numFormats] = { "VST3_Path", "CLAP_Path", "AAX_Path" };

    /** The format index of a key, compared whole and case-sensitively; -1 for any other text. */
    static int formatIndexForKey (const juce::String& key);

    /** The settings file inside the maker's folder. */
    static juce::File locate (const juce::File& settingsFolder);

    /** Start-up: takes the folders from an existing file (creating the folders it
        names), or writes a new file holding the folders already in formatFolders.
        Every failure is silent. */
    static void applyAtStartup (const juce::File& settingsFolder, juce::File (&formatFolders)[numFormats]);

    /** The folder a stored path names: only a full path names one; anything else
        (an empty or relative path) gives an empty juce::File. */
    static juce::File folderOf (const juce::String& storedPath);

    /** The root element of a well-formed file; null for a missing, unreadable or
        malformed file, for anything but a regular file with one name (a folder,
        a link, a pipe, a second name of a file elsewhere), for one larger than
        maxFileSize, and for a file whose folder is a link. Every reader goes
        through here. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file);

    /** The root element of a settings text given as the file's bytes; null for
        anything that isn't a well-formed document in UTF-8 (or UTF-16 with its
        byte-order mark), for any text with a document-type declaration or a
        processing instruction past the XML declaration, for one with an '&'
        that begins neither a character reference nor a predefined entity (even
        in a comment), and for one with more than maxOpenings '<' past that
        declaration. */
    static std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size);

    /** Writes the document with JUCE's default text format, through a temporary
        file beside the target. Only a regular file with one name is replaced:
        never a folder, a link, a pipe or a file with a second name, and nothing
        is written in a folder that is a link. */
    static bool write (const juce::XmlElement& document, const juce::File& file);

    /** Rereads the file, sets one attribute (in place, or appended after the others)
        and writes the whole document back. A file that is missing or does not parse
        is left alone. Returns whether the file was written. */
    static bool setKey (const juce::File& file, const juce::String& key, const juce::String& value);

    /** The most '<' a settings text may hold past its XML declaration, which bounds
        how deeply its elements nest. */
    static constexpr int maxOpenings = 256;

    /** The largest settings file that is read; the installer's own is under 1 KiB. */
    static constexpr size_t maxFileSize = 64 * 1024;

private:
    // The file's folder, opened without following a link in its place; null
    // when it is missing or a link. Reading asks only for reading rights, so
    // a folder that may be read but not changed still gives its settings.
    static std::unique_ptr<FolderHandle> openFolderOf (const juce::File& file, FolderHandle::Rights rights);

    static std::unique_ptr<juce::XmlElement> read (const FolderHandle& folder, const juce::String& name);
    static bool write (const juce::XmlElement& document, const FolderHandle& folder, const juce::String& name);

    // The text of the file's bytes: UTF-8 (its byte-order mark optional) or
    // UTF-16 with its mark, each in its proper form; nothing for anything else.
    static std::optional<juce::String> decode (const juce::uint8* bytes, size_t size);

    SettingsFile() = delete;
};

} // namespace dravel

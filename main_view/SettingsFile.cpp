#include "main_view/SettingsFile.h"

#include <cstring>
#include <limits>
#include <vector>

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
    const auto settingsFile = locate (settingsFolder);

    // The maker's folder is deliberately not created here: without it nothing
    // is written, the defaults serve for this run, and the next start tries
    // again. A link in its place is treated the same way.
    const auto folder = openFolderOf (settingsFile, FolderHandle::Rights::read);

    if (folder == nullptr)
        return;

    if (folder->kindOf (fileName) != FolderHandle::Kind::none)
    {
        // A file that doesn't parse is left as it is, and the defaults serve:
        // rewriting it would throw away whatever someone meant to put there.
        if (auto root = read (*folder, fileName))
        {
            for (int i = 0; i < numFormats; ++i)
            {
                // Only a full path names a folder: anything else would be taken
                // relative to wherever the installer was started, and installed
                // into. Such a format is left without a folder, like a missing key.
                formatFolders[i] = folderOf (root->getStringAttribute (formatKeys[i]));

                // An empty path names no folder; creating "it" would only fail,
                // or worse, land somewhere relative to wherever we were started.
                if (formatFolders[i] != juce::File() && ! formatFolders[i].exists())
                    formatFolders[i].createDirectory();
            }
        }

        return;
    }

    juce::XmlElement root (rootElementName);
    root.setAttribute (juce::Identifier (noteAttribute), settingsNote);
    root.setAttribute (juce::Identifier (formatKeys[1]), formatFolders[1].getFullPathName());
    root.setAttribute (juce::Identifier (formatKeys[0]), formatFolders[0].getFullPathName());
    root.setAttribute (juce::Identifier (formatKeys[2]), formatFolders[2].getFullPathName());

    if (const auto writable = openFolderOf (settingsFile, FolderHandle::Rights::change))
        write (root, *writable, fileName);
}

std::optional<juce::String> SettingsFile::decode (const juce::uint8* bytes, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto bigEndian = size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff;
    const auto littleEndian = size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe;

    // UTF-16 is what older Windows editors save as "Unicode". JUCE's own decoder
    // splits a surrogate pair into two characters; this one joins them.
    if (bigEndian || littleEndian)
    {
        if (size % 2 != 0)
            return {};

        const auto unitAt = [&] (size_t i) -> juce::uint32
        {
            return bigEndian ? (juce::uint32) (bytes[i] << 8 | bytes[i + 1]) : (juce::uint32) (bytes[i + 1] << 8 | bytes[i]);
        };

        std::vector<juce::juce_wchar> chars;

        for (size_t i = 2; i < size; i += 2)
        {
            auto c = unitAt (i);

            if (c >= 0xd800 && c < 0xdc00 && i + 2 < size && unitAt (i + 2) >= 0xdc00 && unitAt (i + 2) < 0xe000)
            {
                c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (i + 2) - 0xdc00);
                i += 2;
            }
            else if (c == 0 || (c >= 0xd800 && c < 0xe000))
            {
                return {};
            }

            chars.push_back ((juce::juce_wchar) c);
        }

        chars.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (chars.data()));
    }

    const auto mark = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? 3u : 0u;
    const auto* start = reinterpret_cast<const char*> (bytes) + mark;
    const auto length = (int) (size - mark);

    if (! juce::CharPointer_UTF8::isValidString (start, length))
        return {};

    // JUCE takes overlong sequences for valid UTF-8, and some of its string
    // copies, sized by the proper form, then overrun; so only the proper form
    // (which also holds no NUL) is taken.
    const auto text = juce::String::fromUTF8 (start, length);
    const auto proper = juce::String (text.toUTF32()).toStdString();

    if (proper.size() != (size_t) length || std::memcmp (proper.data(), start, proper.size()) != 0)
        return {};

    return text;
}

juce::File SettingsFile::folderOf (const juce::String& storedPath)
{
    return juce::File::isAbsolutePath (storedPath) ? juce::File (storedPath) : juce::File();
}

std::unique_ptr<FolderHandle> SettingsFile::openFolderOf (const juce::File& file, FolderHandle::Rights rights)
{
    // The application-data folder is the system's, found by its path as the
    // system gives it; the maker's folder in it may be anyone's.
    const auto folder = file.getParentDirectory();
    const auto above = FolderHandle::open (folder.getParentDirectory(), rights);
    return above != nullptr ? above->openFolder (folder.getFileName()) : nullptr;
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const juce::File& file)
{
    const auto folder = openFolderOf (file, FolderHandle::Rights::read);
    return folder != nullptr ? read (*folder, file.getFileName()) : nullptr;
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const FolderHandle& folder, const juce::String& name)
{
    // Opened once, following no link and waiting for no writer, and read only
    // as a plain file of its own: a link or a second name would hand anyone
    // the installer's right to read a file elsewhere (and the panel's next
    // write would copy it here), a pipe would hold start-up for ever, and a
    // large file would hold it for minutes.
    const auto bytes = folder.readPlainFile (name, maxFileSize);
    return bytes.has_value() ? parse (bytes->getData(), bytes->getSize()) : nullptr;
}

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const void* data, size_t size)
{
    // The file is shared by every installer of the maker, all running with
    // administrator rights, so its text is read as if anyone had written it.
    const auto text = decode (static_cast<const juce::uint8*> (data), size);

    if (! text.has_value())
        return {};

    // A document type may declare entities, and JUCE expands them without
    // bound (a cycle never ends) and reads external ones from the file system.
    // The installer never writes one.
    if (text->containsIgnoreCase ("<!DOCTYPE"))
        return {};

    // Nor does it write a processing instruction beyond the leading XML
    // declaration, and JUCE loops for ever on one followed by text inside an
    // element ("<a><?p?>x</a>").
    const auto afterDeclaration = text->trimStart().startsWith ("<?xml")
                                    ? text->fromFirstOccurrenceOf ("?>", false, false)
                                    : *text;

    if (afterDeclaration.contains ("<?"))
        return {};

    // JUCE reads each nested element one level deeper on the stack, so a deep
    // enough nest overflows it, at every start. Every element opens with a '<',
    // so a text with few of them can't nest deeply; the installer's own has one
    // past its declaration. The declaration nests nothing and isn't counted:
    // every write puts one in front, and a text without one at the limit must
    // still read once the panel has saved it.
    int openings = 0;

    for (auto p = afterDeclaration.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++openings > maxOpenings)
            return {};

    // Without a document type, a '&' can only begin a character reference or
    // one of the five predefined entities; anything else is malformed. JUCE
    // reads any other name in element text as markup in its place, and a
    // hexadecimal reference cut off by the end of that name (or of the text)
    // makes it read past the end, so such a text never reaches it.
    for (auto p = text->getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '&')
            continue;

        juce::String name;
        auto q = p + 1;

        for (; ! q.isEmpty() && *q != ';' && name.length() <= 16; ++q)
            name += *q;

        const auto digits = [&name] (int start, const char* allowed)
        {
            return name.length() > start && name.substring (start).containsOnly (allowed);
        };

        const auto isReference = *q == ';'
            && (juce::StringArray { "amp", "lt", "gt", "quot", "apos" }.contains (name, true)
                || (name.startsWithIgnoreCase ("#x") ? digits (2, "0123456789abcdefABCDEF")
                                                      : name.startsWithChar ('#') && digits (1, "0123456789")));

        if (! isReference)
            return {};
    }

    // Built from the text, the document has no input source: nothing in it can
    // name a file to be read.
    juce::XmlDocument document (*text);
    auto root = document.getDocumentElement();

    // JUCE passes a reference to an undeclared entity, or a broken character
    // reference, through as text and carries on; such a text is not well-formed,
    // and its stray names must not become folders.
    if (document.getLastParseError().isNotEmpty())
        return {};

    return root;
}

bool SettingsFile::write (const juce::XmlElement& document, const juce::File& file)
{
    const auto folder = openFolderOf (file, FolderHandle::Rights::change);
    return folder != nullptr && write (document, *folder, file.getFileName());
}

bool SettingsFile::write (const juce::XmlElement& document, const FolderHandle& folder, const juce::String& name)
{
    // The same bytes as JUCE's own file write. They replace only a plain file
    // (a folder in the file's place is someone else's), through a new file
    // beside it, so nothing is written through a link.
    juce::MemoryOutputStream text;
    document.writeTo (text, juce::XmlElement::TextFormat());
    return folder.replacePlainFile (name, text.getData(), text.getDataSize());
}

bool SettingsFile::setKey (const juce::File& file, const juce::String& key, const juce::String& value)
{
    // One handle for the read and the write, so both see the same folder.
    const auto folder = openFolderOf (file, FolderHandle::Rights::change);

    if (folder == nullptr)
        return false;

    auto root = read (*folder, file.getFileName());

    if (root == nullptr)
        return false;

    root->setAttribute (juce::Identifier (key), value);
    return write (*root, *folder, file.getFileName());
}

} // namespace dravel

/*
 * Tests SettingsFile, which reads, writes and edits a shared XML text naming one plug-in folder
 * per format (index 0 VST3, 1 CLAP, 2 AAX), together with the settings panel and main view that
 * use it. SettingsFileTest gives each test its own temporary root, with a maker folder path, the
 * settings file inside it, and three default folders. applyAtStartup may overwrite `folders` with
 * the file's values, and expectDefaultsKept checks that the defaults stood and that none was
 * created. The tests cover the exact written layout, first runs, folder creation, malformed and
 * hostile texts, encodings, size and '<' limits, escaping and setKey edits.
 * SettingsFileOnTheSystemRoot snapshots a whole temporary tree to show that links, pipes, hard
 * links and oversized files are neither read nor written.
 */
#include "main_view/SettingsFile.h"
#include "panels/panel_settings.h"
#include "tests/support/MainViewFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using dravel::SettingsFile;

namespace
{

// Must match SettingsFile::settingsNote byte for byte, since the layout tests compare whole files
// that contain it.
const char* const note =
    "These are the paths that all Morvane installers will use for their respective formats. "
    "Edit them to personal taste, but keep in mind that some formats have specific homes. "
    "Use this feature at your own risk; follow the naming and separator conventions exactly as you see them, "
    "or you could end up with unintended consequences. "
    "If you delete this file, the next time you run the Dravel for any MV product, "
    "a new one with the default locations will be written.";

// Every write starts with this declaration and a CRLF blank line, and several expected texts are
// built from it.
const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// Continuation lines of a wrapped "Dravel_Settings" element: one blank more than the name is long.
const juce::String indent = juce::String::repeatedString (" ", 16);

// Compares raw bytes, so CRLF endings and the declaration are checked exactly as written. toString
// decodes them as UTF-8.
juce::String bytesOf (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data.toString();
}

// Unlike replaceWithData, which deletes the file when given nothing, this
// leaves an empty file for empty text.
void writeBytes (const juce::File& f, const juce::String& text)
{
    // deleteFile also returns true when no file is there, so this works on a first write. It is
    // needed because FileOutputStream opens an existing file at its end and would append.
    ASSERT_TRUE (f.deleteFile());
    juce::FileOutputStream out (f);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// A settings text with exactly the given number of '<': a root that holds a VST3
// folder, and empty children.
juce::String withOpenings (int openings, const juce::String& vst3Path)
{
    // The root's opening and closing tags supply two '<' and each <a/> one, so openings must be at
    // least 2. For example, withOpenings (5, p) gives the root with three <a/> children.
    return "<Dravel_Settings VST3_Path=\"" + vst3Path + "\">" + juce::String::repeatedString ("<a/>", openings - 2)
         + "</Dravel_Settings>";
}

juce::MemoryBlock utf8 (const juce::String& text)
{
    // The bytes of the UTF-8 text, with no terminating NUL and no byte-order mark.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// With its byte-order mark, as a Windows editor saves "Unicode" text.
juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    // writeShort writes little-endian. The cast keeps the 16-bit pattern of units above 0x7fff.
    const auto put = [&] (juce::uint16 unit) { bigEndian ? out.writeShortBigEndian ((short) unit) : out.writeShort ((short) unit); };
    // The byte-order mark goes first in the chosen order, so a reader can tell the two byte orders
    // apart.
    put (0xfeff);

    // toUTF16 gives surrogate pairs for characters beyond 0xFFFF. The loop stops at the
    // terminating zero unit, which is not written.
    for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        put (*unit);

    return out.getMemoryBlock();
}

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // One folder per test name, cleared first, so that anything left by an earlier run cannot
        // change the outcome.
        root = juce::File (DRAVEL_TEST_BUILD_DIR).getChildFile ("test-tmp")
                   .getChildFile (juce::String ("SettingsFile-") + info->name());
        root.deleteRecursively();
        ASSERT_TRUE (root.createDirectory().wasOk());

        // Only the paths are set. The maker folder is not created, so each test decides whether it
        // exists.
        makerFolder = root.getChildFile ("Morvane");
        settingsFile = makerFolder.getChildFile ("DravelSettings.txt");

        // The defaults lie under root/Defaults/0 to 2, which nothing here creates, so
        // expectDefaultsKept can tell whether start-up made them.
        for (int i = 0; i < 3; ++i)
            defaults[i] = root.getChildFile ("Defaults").getChildFile (juce::String (i));

        resetFolders();
    }

    void TearDown() override
    {
        root.deleteRecursively();
    }

    // applyAtStartup overwrites folders in place, so loops call this before each run.
    void resetFolders()
    {
        for (int i = 0; i < 3; ++i)
            folders[i] = defaults[i];
    }

    void expectDefaultsKept()
    {
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (folders[i].getFullPathName(), defaults[i].getFullPathName()) << "format " << i;
            // A kept default must also not exist on disk: start-up is expected to create only
            // folders that the file names.
            EXPECT_FALSE (defaults[i].exists()) << "format " << i;
        }
    }

    // `folders` is the array start-up fills; `defaults` holds what it should fall back on. Both
    // are indexed 0 VST3, 1 CLAP, 2 AAX.
    juce::File root, makerFolder, settingsFile;
    juce::File defaults[3], folders[3];
};

// The layout every installer of the maker shares: with the Windows default
// folders the two short attributes share the second element line.
TEST_F (SettingsFileTest, WriteProducesTheSharedLayoutForTheDefaultFolders)
{
    juce::XmlElement element ("Dravel_Settings");
    // The attribute name keeps its trailing colon, as the expected text below shows.
    element.setAttribute (juce::Identifier ("Important_Note:"), SettingsFile::settingsNote);
    element.setAttribute (juce::Identifier ("CLAP_Path"), "C:\\Program Files\\Common Files\\CLAP");
    element.setAttribute (juce::Identifier ("VST3_Path"), "C:\\Program Files\\Common Files\\VST3");
    element.setAttribute (juce::Identifier ("AAX_Path"), "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins");

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    ASSERT_TRUE (SettingsFile::write (element, settingsFile));

    // The note fills the first line. CLAP and VST3 share the second and AAX takes a third. Each
    // continuation line is `indent` plus one space, which puts it under the first attribute, after
    // "<Dravel_Settings ".
    const juce::String expected = declaration
        + "<Dravel_Settings Important_Note:=\"" + note + "\"\r\n"
        + indent + " CLAP_Path=\"C:\\Program Files\\Common Files\\CLAP\" VST3_Path=\"C:\\Program Files\\Common Files\\VST3\"\r\n"
        + indent + " AAX_Path=\"C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\"/>\r\n";

    EXPECT_EQ (bytesOf (settingsFile), expected);
}

TEST_F (SettingsFileTest, FirstRunWritesTheFileButCreatesNoFolders)
{
    // Long enough that each attribute fills a line of its own, whatever the build folder.
    const auto shared = root.getChildFile ("Shared plug-in folders for every format");
    defaults[0] = shared.getChildFile ("VST3");
    defaults[1] = shared.getChildFile ("CLAP");
    defaults[2] = shared.getChildFile ("Avid/Audio/Plug-Ins");
    resetFolders();
    // Counting its leading space, name and quotes, a CLAP path of 48 characters or more makes an
    // attribute of at least 61 bytes. The setKey cases show that 61 bytes already move the next
    // attribute to a new line.
    ASSERT_GT (defaults[1].getFullPathName().length(), 47);

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    SettingsFile::applyAtStartup (makerFolder, folders);

    // In the file the order is CLAP, VST3, AAX, not the index order of defaults, where VST3 is 0.
    const juce::String expected = declaration
        + "<Dravel_Settings Important_Note:=\"" + note + "\"\r\n"
        + indent + " CLAP_Path=\"" + defaults[1].getFullPathName() + "\"\r\n"
        + indent + " VST3_Path=\"" + defaults[0].getFullPathName() + "\"\r\n"
        + indent + " AAX_Path=\"" + defaults[2].getFullPathName() + "\"/>\r\n";

    EXPECT_EQ (bytesOf (settingsFile), expected);
    expectDefaultsKept();
    EXPECT_FALSE (shared.exists());
    // The single entry is the settings file: no default folder was made inside the maker folder
    // either.
    EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SettingsFileTest, FirstRunWithoutTheMakersFolderCreatesNothing)
{
    // Without the maker folder, start-up writes no file and does not create the folder to hold
    // one.
    SettingsFile::applyAtStartup (makerFolder, folders);

    expectDefaultsKept();
    EXPECT_FALSE (makerFolder.exists());
    // The root stays empty, so not even root/Defaults was made.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (SettingsFileTest, FoldersNamedInTheFileAreTakenAndCreated)
{
    const auto missingVst3 = root.getChildFile ("not/yet/there/VST3");
    const auto existingClap = root.getChildFile ("CLAP");
    const auto fileAsAax = root.getChildFile ("AAX");  // a file counts as existing and stays a file
    ASSERT_TRUE (existingClap.createDirectory().wasOk());
    ASSERT_TRUE (fileAsAax.replaceWithText ("stray"));

    // The root's name is not looked at, and child elements don't get in the way.
    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    // The keys are out of their usual order, the root name is unknown and there is a child
    // element. Start-up must still find each key by name.
    const auto content = "<Some_Other_Root AAX_Path=\"" + fileAsAax.getFullPathName()
                       + "\" VST3_Path=\"" + missingVst3.getFullPathName()
                       + "\" CLAP_Path=\"" + existingClap.getFullPathName() + "\"><extra/></Some_Other_Root>";
    writeBytes (settingsFile, content);

    SettingsFile::applyAtStartup (makerFolder, folders);

    EXPECT_EQ (folders[0].getFullPathName(), missingVst3.getFullPathName());
    EXPECT_EQ (folders[1].getFullPathName(), existingClap.getFullPathName());
    // A path naming an existing plain file is taken as the folder as it stands, and no directory
    // replaces it.
    EXPECT_EQ (folders[2].getFullPathName(), fileAsAax.getFullPathName());
    EXPECT_TRUE (missingVst3.isDirectory());
    EXPECT_TRUE (existingClap.isDirectory());
    EXPECT_TRUE (fileAsAax.existsAsFile());
    // Reading a valid file leaves its bytes untouched: start-up does not rewrite it into its own
    // layout.
    EXPECT_EQ (bytesOf (settingsFile), content);
}

TEST_F (SettingsFileTest, MissingOrMiscasedKeyGivesAnEmptyFolderAndTheFileIsNotRepaired)
{
    const auto aax = root.getChildFile ("AAX");
    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    // vst3_path in lower case does not match VST3_Path, and CLAP_Path is absent.
    const auto content = "<Dravel_Settings vst3_path=\"" + root.getChildFile ("lower").getFullPathName()
                       + "\" AAX_Path=\"" + aax.getFullPathName() + "\"/>";
    writeBytes (settingsFile, content);

    SettingsFile::applyAtStartup (makerFolder, folders);

    // Once the file parses, a missing key gives an empty File, not the default. Only the AAX
    // folder is created.
    EXPECT_EQ (folders[0].getFullPathName(), juce::String());
    EXPECT_EQ (folders[1].getFullPathName(), juce::String());
    EXPECT_EQ (folders[2].getFullPathName(), aax.getFullPathName());
    EXPECT_TRUE (aax.isDirectory());
    EXPECT_FALSE (root.getChildFile ("lower").exists());
    EXPECT_EQ (bytesOf (settingsFile), content);
}

TEST_F (SettingsFileTest, ARelativePathNamesNoFolder)
{
    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    const auto content = "<Dravel_Settings VST3_Path=\"Relative/VST3\" CLAP_Path=\"" + root.getChildFile ("CLAP").getFullPathName()
                       + "\"/>";
    writeBytes (settingsFile, content);

    // The working folder is set to root, so anything made relative to it would appear as
    // root/Relative. The old one is restored straight after the call, before any assertion.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    root.setAsCurrentWorkingDirectory();
    SettingsFile::applyAtStartup (makerFolder, folders);
    previous.setAsCurrentWorkingDirectory();

    // The relative value becomes an empty File, while the CLAP path in the same file is still
    // taken.
    EXPECT_EQ (folders[0], juce::File());
    EXPECT_FALSE (root.getChildFile ("Relative").exists()) << "nothing is made relative to the working folder";
    EXPECT_TRUE (root.getChildFile ("CLAP").isDirectory());
    EXPECT_EQ (bytesOf (settingsFile), content);
}

TEST_F (SettingsFileTest, MalformedFileIsNeverRewritten)
{
    // Empty text, text that is not XML, an unterminated attribute, a declaration with no element,
    // and mismatched tags.
    const char* const malformed[] = {
        "",
        "just some text",
        "<Dravel_Settings VST3_Path=\"/x",
        "<?xml version=\"1.0\"?>",
        "<a><b></a>",
    };

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());

    for (auto* content : malformed)
    {
        SCOPED_TRACE (content);
        writeBytes (settingsFile, content);
        // Reset each round so the check after applyAtStartup judges this text alone.
        resetFolders();

        EXPECT_TRUE (SettingsFile::read (settingsFile) == nullptr);

        // A text that does not parse leaves the defaults in place, and the file is neither
        // rewritten nor replaced by a default one.
        SettingsFile::applyAtStartup (makerFolder, folders);
        expectDefaultsKept();
        EXPECT_EQ (bytesOf (settingsFile), juce::String (content));

        // setKey refuses as well and leaves the bytes as they were.
        EXPECT_FALSE (SettingsFile::setKey (settingsFile, "VST3_Path", "/picked"));
        EXPECT_EQ (bytesOf (settingsFile), juce::String (content));
        // Still only the settings file: no second file is left beside it.
        EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// Texts that anyone who can write the shared file could leave there for every
// installer of the maker, all running with administrator rights. JUCE expands
// the entities of a document type without bound and reads external ones from the
// file system, and passes undeclared ones through as text; its parser also loops
// for ever on a processing instruction followed by text, and recurses once per
// nested element. Each text is refused at once, by start-up and by the settings
// panel, as a file that does not parse.
TEST_F (SettingsFileTest, HostileTextsAreRefusedAtOnceAndNothingIsResolved)
{
    // Real files that an external entity could pull in. Their words would appear in a folder name
    // under target.
    const auto secret = root.getChildFile ("secret.txt");
    const auto outsideDtd = root.getChildFile ("outside.dtd");
    ASSERT_TRUE (secret.replaceWithText ("leaked words"));
    ASSERT_TRUE (outsideDtd.replaceWithText ("<!ENTITY e \"leaked\">"));

    // Had any of them been taken, start-up would have made a folder under here.
    const auto target = root.getChildFile ("target");
    const auto t = target.getFullPathName();

    // Ten levels of entities, each holding ten references to the level below, so &l9; would stand
    // for 10^9 copies of the text in l0.
    juce::String laughs = "<!DOCTYPE D [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i)
        laughs << "<!ENTITY l" << i << " \"" << juce::String::repeatedString ("&l" + juce::String (i - 1) + ";", 10) << "\">";
    laughs << "]><Dravel_Settings VST3_Path=\"" << t << "/&l9;\"/>";

    const juce::String endlessEntity = "<!DOCTYPE D [<!ENTITY a \"ab;&\">]><Dravel_Settings VST3_Path=\"&a;\"/>";

    // Stored as raw bytes so that the UTF-16 case reaches the file exactly.
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] = {
        { "an entity that expands for ever", utf8 (endlessEntity) },
        { "the same in UTF-16", utf16 (endlessEntity, false) },
        { "an external parameter entity",
          utf8 ("<!DOCTYPE D [<!ENTITY % p SYSTEM \"" + secret.getFullPathName() + "\"> <!ENTITY e %p; >]>"
                "<Dravel_Settings VST3_Path=\"" + t + "/&e;\" CLAP_Path=\"" + t + "/clap\"/>") },
        { "an external document type",
          utf8 ("<!DOCTYPE D SYSTEM \"" + outsideDtd.getFullPathName() + "\"><Dravel_Settings VST3_Path=\"" + t + "/&e;\"/>") },
        { "an internal entity",
          utf8 ("<?xml version=\"1.0\"?>\n<!DOCTYPE D [<!ENTITY e \"sub\">]>\n<Dravel_Settings VST3_Path=\"" + t + "/&e;\"/>") },
        { "nested entities",
          utf8 ("<!DOCTYPE D [<!ENTITY a \"x&b;y\"><!ENTITY b \"sub\">]><Dravel_Settings VST3_Path=\"" + t + "/&a;\"/>") },
        { "a large expansion", utf8 (laughs) },
        { "an entity reference without any declaration", utf8 ("<Dravel_Settings VST3_Path=\"" + t + "/&e;\"/>") },
        { "a character reference without digits", utf8 ("<Dravel_Settings VST3_Path=\"" + t + "/&#x;\"/>") },
        { "elements nested deeper than the stack holds",
          utf8 ("<Dravel_Settings VST3_Path=\"" + t + "\">" + juce::String::repeatedString ("<a>", 100000)
                + juce::String::repeatedString ("</a>", 100000) + "</Dravel_Settings>") },
        { "a processing instruction before text in the element",
          utf8 ("<?xml version=\"1.0\"?>\n<Dravel_Settings VST3_Path=\"" + t + "\"><?p?>x</Dravel_Settings>") },
        { "one '<' more than the limit", utf8 (withOpenings (SettingsFile::maxOpenings + 1, t)) },
        { "one '<' more past the declaration than the limit",
          utf8 (declaration + withOpenings (SettingsFile::maxOpenings + 1, t)) },
    };

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // replaceWithData is enough here because no case is empty.
        ASSERT_TRUE (settingsFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        resetFolders();

        SettingsFile::applyAtStartup (makerFolder, folders);
        expectDefaultsKept();

        EXPECT_TRUE (SettingsFile::read (settingsFile) == nullptr);
        EXPECT_FALSE (SettingsFile::setKey (settingsFile, "VST3_Path", t + "/picked"));

        {
            // The panel lives in its own scope, so its destructor has run before the file's bytes
            // are compared.
            panel_settings panel (settingsFile, [] (const juce::String&, const juce::String&) {});

            // The panel shows nothing from a text it refuses.
            for (auto& field : panel.pathEditors)
                EXPECT_EQ (field->getText(), juce::String());

            // A pick for CLAP, index 1, must not be written into the refused file or create
            // target.
            panel.applyPick (1, target.getChildFile ("picked"));
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (settingsFile.loadFileAsData (after));
        // Compared byte for byte with what was written, so that the UTF-16 case is checked exactly
        // too.
        EXPECT_TRUE (after == c.bytes) << "the file changed";
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        // The root holds only the maker folder, secret.txt and outside.dtd.
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    }
}

// The '<' limit counts past the XML declaration, which every write puts in front:
// a text at the limit reads, with a declaration or without, and still reads once
// the panel has saved it with one. One '<' more is refused (see the hostile texts).
TEST_F (SettingsFileTest, ATextAtTheOpeningLimitStillReadsOnceThePanelHasSavedIt)
{
    const auto shown = root.getChildFile ("shown");
    const auto picked = root.getChildFile ("picked");
    // Exactly maxOpenings '<', with shown as the VST3 folder.
    const auto atLimit = withOpenings (SettingsFile::maxOpenings, shown.getFullPathName());

    const struct { const char* what; juce::String text; } cases[] = {
        { "without a declaration", atLimit },
        { "with the declaration the panel writes", declaration + atLimit },
    };

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (settingsFile, c.text);

        {
            panel_settings panel (settingsFile, [] (const juce::String&, const juce::String&) {});
            EXPECT_EQ (panel.pathEditors[0]->getText(), shown.getFullPathName());
            // Saving adds the declaration and a CLAP attribute but no further '<' past the
            // declaration. The saved text must therefore still read.
            panel.applyPick (1, picked);
        }

        EXPECT_TRUE (bytesOf (settingsFile).startsWith (declaration)) << "the panel saved the file";

        const auto document = SettingsFile::read (settingsFile);
        ASSERT_TRUE (document != nullptr);
        EXPECT_EQ (document->getStringAttribute ("CLAP_Path"), picked.getFullPathName());
        // maxOpenings - 2 children survive the round trip, since the root's two tags account for
        // the other two '<'.
        EXPECT_EQ (document->getNumChildElements(), SettingsFile::maxOpenings - 2);

        resetFolders();
        // Start-up takes both the shown VST3 folder and the CLAP folder the panel saved.
        SettingsFile::applyAtStartup (makerFolder, folders);
        EXPECT_EQ (folders[0].getFullPathName(), shown.getFullPathName());
        EXPECT_EQ (folders[1].getFullPathName(), picked.getFullPathName());
    }
}

// The reader decodes the text itself: UTF-8, with or without its mark, and marked
// UTF-16 are settings texts; bytes that are not UTF-8 in its proper form are not.
TEST_F (SettingsFileTest, ReadsUtf8AndMarkedUtf16Only)
{
    // 0xfc needs two bytes in UTF-8, and 0x1d11e lies beyond 0xFFFF, so it needs four UTF-8 bytes
    // or a UTF-16 surrogate pair. One value thus exercises every decoding path.
    const auto value = "C:\\Plug-Ins " + juce::String::charToString (0xfc) + " " + juce::String::charToString (0x1d11e);
    const auto text = "<Dravel_Settings VST3_Path=\"" + value + "\"/>";

    // A UTF-8 text whose VST3 path is '/' followed by the given raw bytes. This puts a single bad
    // sequence in an otherwise valid file.
    const auto raw = [] (std::initializer_list<int> bytes)
    {
        juce::MemoryOutputStream out;
        out << "<Dravel_Settings VST3_Path=\"/";

        for (auto b : bytes)
            out.writeByte ((char) b);

        out << "\"/>";
        return out.getMemoryBlock();
    };

    // Little-endian UTF-16 with two bytes added that form half a surrogate pair. The closing text
    // is appended without its first 2 bytes, which hold the byte-order mark utf16 puts in front.
    auto loneSurrogate = utf16 ("<Dravel_Settings VST3_Path=\"/", false);
    loneSurrogate.append ("\x34\xd8", 2);
    const auto end = utf16 ("\"/>", false);
    loneSurrogate.append (end.begin() + 2, end.getSize() - 2);

    // UTF-8's three-byte byte-order mark, placed before the plain UTF-8 text.
    juce::MemoryBlock marked ("\xef\xbb\xbf", 3);
    marked.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    // Each rejected case must make read return null rather than a decoded guess: a lone Latin-1
    // byte, an overlong form, a sequence cut after two bytes, an embedded NUL, and an unpaired
    // surrogate.
    const struct { const char* what; juce::MemoryBlock bytes; bool read; } cases[] = {
        { "UTF-8", utf8 (text), true },
        { "UTF-8 with its mark", marked, true },
        { "UTF-16, little-endian", utf16 (text, false), true },
        { "UTF-16, big-endian", utf16 (text, true), true },
        { "a Latin-1 letter", raw ({ 0xfc }), false },
        { "an overlong letter", raw ({ 0xc1, 0xa9 }), false },
        { "a cut-off sequence", raw ({ 0xf0, 0x9d }), false },
        { "a NUL byte", raw ({ 'a', 0, 'b' }), false },
        { "UTF-16 with half a surrogate pair", loneSurrogate, false },
    };

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settingsFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto document = SettingsFile::read (settingsFile);
        // ASSERT, so that a null document is never dereferenced below.
        ASSERT_EQ (document != nullptr, c.read);

        if (c.read)
        {
            EXPECT_EQ (document->getStringAttribute ("VST3_Path"), value);
        }
    }
}

// A folder in the file's place is no settings file: nothing reads from it, and
// no write replaces it, not even when it is empty.
TEST_F (SettingsFileTest, FolderInPlaceOfTheFileIsLeftAlone)
{
    // Both an empty folder and one holding a file are tried.
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty ? "empty folder" : "folder with a file in it");
        // Clears what the previous round left, then makes the settings path itself a folder.
        makerFolder.deleteRecursively();
        ASSERT_TRUE (settingsFile.createDirectory().wasOk());
        const auto inside = settingsFile.getChildFile ("inside.txt");

        if (! empty)
        {
            ASSERT_TRUE (inside.replaceWithText ("kept"));
        }

        resetFolders();
        SettingsFile::applyAtStartup (makerFolder, folders);
        expectDefaultsKept();

        EXPECT_TRUE (SettingsFile::read (settingsFile) == nullptr);
        // write must refuse even a fresh element rather than put a file in the folder's place.
        EXPECT_FALSE (SettingsFile::write (juce::XmlElement ("Dravel_Settings"), settingsFile));
        EXPECT_FALSE (SettingsFile::setKey (settingsFile, "VST3_Path", "/picked"));

        EXPECT_TRUE (settingsFile.isDirectory());
        EXPECT_EQ (inside.existsAsFile(), ! empty);
        EXPECT_EQ (settingsFile.getNumberOfChildFiles (juce::File::findFilesAndDirectories), empty ? 0 : 1);
        // The maker folder holds only that folder.
        EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (SettingsFileTest, SetKeyReplacesInPlaceOrAppendsAndKeepsTheRest)
{
    // `before` is written raw; `after` is the whole file setKey must leave.
    struct Case
    {
        const char* name;
        const char* before;
        const char* key;
        const char* value;
        const char* after;
    };

    // Counting its leading space, name and quotes, the first VST3 attribute is 60 bytes and the
    // second 61. This pair pins the point where the next attribute moves to a line of its own. The
    // escaped value is 51 bytes as written (a '/' and ten &amp;), so its attribute is 64 bytes,
    // though the value has only 11 characters unescaped.
    const Case cases[] = {
        { "existing key keeps its place; root name and child stay",
          "<?xml version=\"1.0\"?>\n<Other_Root VST3_Path=\"/a\" CLAP_Path=\"/b\" AAX_Path=\"/c\"><Child note=\"kept\"/></Other_Root>\n",
          "CLAP_Path", "/new clap",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          "<Other_Root VST3_Path=\"/a\" CLAP_Path=\"/new clap\" AAX_Path=\"/c\">\r\n"
          "  <Child note=\"kept\"/>\r\n"
          "</Other_Root>\r\n" },
        { "missing key goes after the others",
          "<Dravel_Settings Important_Note:=\"n\" VST3_Path=\"/a\" CLAP_Path=\"/b\"/>",
          "AAX_Path", "/c",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          "<Dravel_Settings Important_Note:=\"n\" VST3_Path=\"/a\" CLAP_Path=\"/b\" AAX_Path=\"/c\"/>\r\n" },
        { "an attribute of exactly sixty bytes keeps the next one on its line",
          "<Dravel_Settings VST3_Path=\"/a\" CLAP_Path=\"/b\"/>",
          "VST3_Path", "/a folder whose attribute takes sixty bytes....",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          "<Dravel_Settings VST3_Path=\"/a folder whose attribute takes sixty bytes....\" CLAP_Path=\"/b\"/>\r\n" },
        { "one byte more moves the next attribute to a new line",
          "<Dravel_Settings VST3_Path=\"/a\" CLAP_Path=\"/b\"/>",
          "VST3_Path", "/a folder whose attribute takes sixty-one bytes.",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          "<Dravel_Settings VST3_Path=\"/a folder whose attribute takes sixty-one bytes.\"\r\n"
          "                 CLAP_Path=\"/b\"/>\r\n" },
        { "an escaped value counts with its references",
          "<Dravel_Settings VST3_Path=\"/a\" CLAP_Path=\"/b\"/>",
          "VST3_Path", "/&&&&&&&&&&",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
          "<Dravel_Settings VST3_Path=\"/&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;\"\r\n"
          "                 CLAP_Path=\"/b\"/>\r\n" },
    };

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeBytes (settingsFile, c.before);

        // Each edit must succeed, rewrite the file with the declaration and CRLF endings, and
        // leave no other file beside it.
        EXPECT_TRUE (SettingsFile::setKey (settingsFile, c.key, c.value));
        EXPECT_EQ (bytesOf (settingsFile), juce::String (c.after));
        EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST_F (SettingsFileTest, SetKeyNeverCreatesAMissingFile)
{
    EXPECT_FALSE (SettingsFile::setKey (settingsFile, "VST3_Path", "/picked"));
    EXPECT_FALSE (makerFolder.exists());

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    EXPECT_FALSE (SettingsFile::setKey (settingsFile, "VST3_Path", "/picked"));
    EXPECT_EQ (makerFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (SettingsFileTest, UnusualCharactersAreEscapedAndReadBack)
{
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };

    // Characters that must not reach the file as they are, all in one value.
    const auto value = "/Plug-Ins ^`" + u (0xdc) + " & <x> \"q\" 'a' " + u (0x1d11e) + "\ttab\r\n";
    // The caret, the backtick, tab, CR, LF and anything beyond ASCII become decimal references,
    // for example 0x1d11e = 119070 and 0xdc = 220. & < > and " become named entities, and the
    // apostrophe stays as it is.
    const juce::String escaped = "/Plug-Ins &#94;&#96;&#220; &amp; &lt;x&gt; &quot;q&quot; 'a' &#119070;&#9;tab&#13;&#10;";

    ASSERT_TRUE (makerFolder.createDirectory().wasOk());
    // Starts from a root with no attributes, so the written file holds only VST3_Path.
    writeBytes (settingsFile, "<Dravel_Settings/>");
    ASSERT_TRUE (SettingsFile::setKey (settingsFile, "VST3_Path", value));

    EXPECT_EQ (bytesOf (settingsFile), declaration + "<Dravel_Settings VST3_Path=\"" + escaped + "\"/>\r\n");

    // Reading back gives the original value, tab, CR and LF included, so escaping round-trips.
    auto readBack = SettingsFile::read (settingsFile);
    ASSERT_TRUE (readBack != nullptr);
    EXPECT_EQ (readBack->getStringAttribute ("VST3_Path"), value);

    // A picked folder with such a name reaches the next start as the same folder.
    const auto picked = root.getChildFile ("Plug-Ins ^`" + u (0xdc) + " " + u (0x1d11e));
    ASSERT_TRUE (SettingsFile::setKey (settingsFile, "VST3_Path", picked.getFullPathName()));
    // The picked folder's full path ends the value, so its escaped name is followed directly by
    // the closing quote.
    EXPECT_TRUE (bytesOf (settingsFile).contains ("Plug-Ins &#94;&#96;&#220; &#119070;\"/>"));

    // Start-up resolves the escaped path to the same folder and creates it.
    SettingsFile::applyAtStartup (makerFolder, folders);
    EXPECT_EQ (folders[0].getFullPathName(), picked.getFullPathName());
    EXPECT_TRUE (picked.isDirectory());
}

TEST_F (SettingsFileTest, KeysMatchTheirFormatsExactly)
{
    // Only the exact names map to 0, 1 and 2. A different case, the note's key and the empty
    // string all give -1.
    const std::pair<const char*, int> cases[] = {
        { "VST3_Path", 0 }, { "CLAP_Path", 1 }, { "AAX_Path", 2 },
        { "vst3_path", -1 }, { "Important_Note:", -1 }, { "", -1 },
    };

    for (auto& [key, index] : cases)
        EXPECT_EQ (SettingsFile::formatIndexForKey (key), index) << key;
}

// The settings file of a main view on a temporary system root, and pictures of
// that root to tell that nothing in it was made, replaced or written.
class SettingsFileOnTheSystemRoot : public dravel::test::MainViewFixture
{
protected:
    // Placed under the fixture's commonApplicationData folder, so the whole temporary tree can be
    // pictured.
    juce::File makerFolder = folders.commonApplicationData.getChildFile ("Morvane");
    juce::File settingsFile = makerFolder.getChildFile ("DravelSettings.txt");

    // The installer's own text, naming a folder of each format under `parent`.
    static std::string settingsNaming (const juce::File& parent)
    {
        // Built with XmlElement::toString, not SettingsFile::write, so the file exists without
        // going through the code under test.
        juce::XmlElement root ("Dravel_Settings");
        root.setAttribute (juce::Identifier ("Important_Note:"), SettingsFile::settingsNote);

        for (auto* key : SettingsFile::formatKeys)
            root.setAttribute (juce::Identifier (key), parent.getChildFile (key).getFullPathName());

        return root.toString().toStdString();
    }

    static void writeFile (const juce::File& file, const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // Binary mode and truncation put the bytes exactly as built, even the 20 MB text.
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE (out.flush().good());
    }

    // Each entry below the root as it stands: its inode and mode, a link's
    // target, a file's size and content (its time instead when it is too large
    // to hash quickly). A link is never followed and a pipe never opened.
    std::map<std::string, std::string> picture() const
    {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> entries;

        // recursive_directory_iterator does not follow links to directories by default, so a
        // linked folder is recorded, not walked.
        for (const auto& entry : fs::recursive_directory_iterator (temp.get().getFullPathName().toStdString()))
        {
            struct stat info {};
            // lstat describes a link itself, not its target.
            EXPECT_EQ (::lstat (entry.path().c_str(), &info), 0) << entry.path();
            auto& description = entries[entry.path().string()];
            // A replaced file gets a new inode, and a hard link made or removed changes the link
            // count, so both show in the description.
            description = std::to_string (info.st_ino) + " " + std::to_string (info.st_mode) + " " + std::to_string (info.st_nlink);

            if (S_ISLNK (info.st_mode))
            {
                description += " -> " + fs::read_symlink (entry.path()).string();
            }
            else if (S_ISREG (info.st_mode))
            {
                description += " " + std::to_string (info.st_size) + " ";

                // Files over 32 MiB, such as the sparse 8 GB one, are described by modification
                // time instead of being read.
                if (info.st_size > 32 * 1024 * 1024)
                {
                    description += std::to_string (info.st_mtim.tv_sec) + "." + std::to_string (info.st_mtim.tv_nsec);
                }
                else
                {
                    std::string bytes ((size_t) info.st_size, '\0');
                    std::ifstream (entry.path(), std::ios::binary).read (bytes.data(), info.st_size);
                    // A hash of the contents, so that an edit of the same size still changes the
                    // description.
                    description += std::to_string (std::hash<std::string>() (bytes));
                }
            }
        }

        return entries;
    }
};

// Anyone on the machine may put something other than a small plain file in the
// settings file's place, or a link in place of the maker's folder. Start-up, the
// settings panel and a pick in it each treat that as a file that does not parse,
// at once: the defaults serve and the pick holds for the run, and nothing is
// read, made or written, not through a link either. A pipe would hold a reader
// for ever, the &amp; text would take JUCE minutes, and the large file all memory.
TEST_F (SettingsFileOnTheSystemRoot, AnythingButASmallPlainFileIsNeitherReadNorWritten)
{
    // Any text read would have made a folder under here.
    const auto named = temp / "Named";
    const auto elsewhere = temp / "Elsewhere";

    // 4,000,000 copies of the 5-byte &amp; make 20,000,000 bytes, past the size that is read. The
    // CLAP path would make a folder under Named if taken.
    const auto ampersands = "<Dravel_Settings CLAP_Path=\"" + named.getChildFile ("CLAP").getFullPathName().toStdString()
                          + "\" VST3_Path=\"" + juce::String::repeatedString ("&amp;", 4000000).toStdString() + "\"/>";

    // plainFile marks the cases where the settings path is a regular file with a single name. Only
    // for the other cases is write also tried directly below.
    const struct { const char* what; bool plainFile; std::function<void()> prepare; } cases[] = {
        { "a 20 MB text of &amp;", true, [&] { writeFile (settingsFile, ampersands); } },
        { "a sparse file of 8 GB", true, [&]
          {
              writeFile (settingsFile, settingsNaming (named));
              // truncate extends the file to 8 << 30 bytes (8 GiB) without writing data, so the
              // valid text is followed by a sparse run of zeros.
              ASSERT_EQ (::truncate (settingsFile.getFullPathName().toRawUTF8(), (off_t) 8 << 30), 0);
          } },
        { "a link to a settings file elsewhere", false, [&]
          {
              writeFile (elsewhere.getChildFile ("settings.txt"), settingsNaming (named));
              ASSERT_TRUE (makerFolder.createDirectory().wasOk());
              // The settings path becomes a symbolic link to the valid file elsewhere.
              ASSERT_TRUE (elsewhere.getChildFile ("settings.txt").createSymbolicLink (settingsFile, false));
          } },
        { "a link to no file", false, [&]
          {
              ASSERT_TRUE (makerFolder.createDirectory().wasOk());
              // The same link, but its target is never written, so it dangles.
              ASSERT_TRUE (elsewhere.getChildFile ("settings.txt").createSymbolicLink (settingsFile, false));
          } },
        { "a pipe", false, [&]
          {
              ASSERT_TRUE (makerFolder.createDirectory().wasOk());
              // A FIFO: opening it to read would wait for a writer.
              ASSERT_EQ (::mkfifo (settingsFile.getFullPathName().toRawUTF8(), 0666), 0);
          } },
        { "a second name of a settings file elsewhere", false, [&]
          {
              writeFile (elsewhere.getChildFile ("settings.txt"), settingsNaming (named));
              ASSERT_TRUE (makerFolder.createDirectory().wasOk());
              // A hard link: the settings path is a regular file, but it is a second name of the
              // file elsewhere, with a link count of 2.
              ASSERT_EQ (::link (elsewhere.getChildFile ("settings.txt").getFullPathName().toRawUTF8(),
                                 settingsFile.getFullPathName().toRawUTF8()), 0);
          } },
        { "a link in place of the maker's folder, to an empty folder", false, [&]
          {
              ASSERT_TRUE (elsewhere.createDirectory().wasOk());
              ASSERT_TRUE (folders.commonApplicationData.createDirectory().wasOk());
              // The maker folder itself is a symbolic link to elsewhere.
              ASSERT_TRUE (elsewhere.createSymbolicLink (makerFolder, false));
          } },
        { "a link in place of the maker's folder, to a folder with a settings file", false, [&]
          {
              writeFile (elsewhere.getChildFile (SettingsFile::fileName), settingsNaming (named));
              ASSERT_TRUE (folders.commonApplicationData.createDirectory().wasOk());
              ASSERT_TRUE (elsewhere.createSymbolicLink (makerFolder, false));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each round starts from nothing, then prepare builds the case.
        folders.commonApplicationData.deleteRecursively();
        elsewhere.deleteRecursively();
        ASSERT_NO_FATAL_FAILURE (c.prepare());
        // Pictured before the view exists, so everything the view does, destruction included,
        // falls between the two pictures.
        const auto before = picture();
        const auto picked = temp / "Picked CLAP";

        {
            MainComponent view (folders);

            // Start-up must fall back to the fixture's install folder for each format.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (view.formatFolders[i].getFullPathName(), installFolder (i).getFullPathName());

            click (view, "SETTINGS");
            ASSERT_NE (view.settingsPanel, nullptr);

            for (auto& field : view.settingsPanel->pathEditors)
                EXPECT_EQ (field->getText(), juce::String());

            // The pick holds for the run in both the panel and the view, though nothing is
            // written.
            view.settingsPanel->applyPick (1, picked);
            EXPECT_EQ (view.settingsPanel->pathEditors[1]->getText(), picked.getFullPathName());
            EXPECT_EQ (view.formatFolders[1].getFullPathName(), picked.getFullPathName());
        }

        // Read directly too, apart from the view.
        EXPECT_TRUE (SettingsFile::read (settingsFile) == nullptr);

        // What only the write would meet, had the read been passed: it replaces
        // nothing but a plain file, and never writes in a linked folder.
        if (! c.plainFile)
        {
            EXPECT_FALSE (SettingsFile::write (juce::XmlElement ("Dravel_Settings"), settingsFile));
        }

        // Inodes, link counts, sizes and contents must all be unchanged.
        EXPECT_EQ (picture(), before) << "something was made, replaced or written";
        // Named would exist only if some text had been taken.
        EXPECT_FALSE (named.exists());
    }
}

// The largest file that is read, in the installer's own layout with long folder
// paths, still serves start-up and the panel; one byte more is refused.
TEST_F (SettingsFileOnTheSystemRoot, AFileOfTheLargestSizeReadsAndOneByteMoreDoesNot)
{
    // Each folder name is longer than a system takes, so none is made.
    const auto textOfSize = [this] (size_t size, juce::File (&paths)[3])
    {
        const auto make = [&] (size_t padding)
        {
            juce::XmlElement root ("Dravel_Settings");
            root.setAttribute (juce::Identifier ("Important_Note:"), SettingsFile::settingsNote);

            for (int i = 0; i < 3; ++i)
            {
                // VST3's name gets `padding` x's, and CLAP and AAX get size / 4 each.
                paths[i] = temp / (juce::String (SettingsFile::formatKeys[i]) + " "
                                   + juce::String::repeatedString ("x", (int) (i == 0 ? padding : size / 4)));
                root.setAttribute (juce::Identifier (SettingsFile::formatKeys[i]), paths[i].getFullPathName());
            }

            return root.toString().toStdString();
        };

        // The first pass pads VST3 to size / 4 as well and measures the text. Each 'x' adds one
        // byte, so raising VST3's padding by size - shorter.size() makes the second text exactly
        // size bytes. For example, with a size of 1000 and a first text of 900 bytes, VST3 gets
        // 250 + 100 = 350 x's.
        const auto shorter = make (size / 4);
        return make (size / 4 + size - shorter.size());
    };

    for (const auto size : { SettingsFile::maxFileSize, SettingsFile::maxFileSize + 1 })
    {
        SCOPED_TRACE (size);
        juce::File paths[3];
        const auto text = textOfSize (size, paths);
        // The text must be exactly the limit, or one byte past it.
        ASSERT_EQ (text.size(), size);
        writeFile (settingsFile, text);

        // A file of maxFileSize bytes is read; one byte more is refused.
        const auto reads = size <= SettingsFile::maxFileSize;
        MainComponent view (folders);
        click (view, "SETTINGS");
        ASSERT_NE (view.settingsPanel, nullptr);

        // The paths are too long to print whole.
        const auto same = [] (const juce::String& actual, const juce::String& expected)
        {
            // Prints only the first 80 characters and the length, so a failure does not dump the
            // whole path.
            const auto shown = [] (const juce::String& path) { return path.substring (0, 80) + "... (" + juce::String (path.length()) + " characters)"; };
            return actual == expected ? ::testing::AssertionSuccess()
                                      : ::testing::AssertionFailure() << shown (actual) << " is not " << shown (expected);
        };

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (SettingsFile::formatKeys[i]);
            // When refused, the view falls back to the install folders and the panel fields stay
            // empty.
            const auto expected = reads ? paths[i].getFullPathName() : installFolder (i).getFullPathName();
            EXPECT_TRUE (same (view.formatFolders[i].getFullPathName(), expected));
            EXPECT_TRUE (same (view.settingsPanel->pathEditors[(size_t) i]->getText(), reads ? expected : juce::String()));
        }
    }
}

} // namespace

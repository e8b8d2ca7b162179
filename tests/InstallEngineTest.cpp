#include "BinaryData.h"
#include "main_view/InstallEngine.h"
#include "tests/support/MainViewFixture.h"

#include <sys/stat.h>

using dravel::InstallEngine;

namespace
{
    struct Entry
    {
        juce::String name, data;
        bool link = false;       // data is then the link's target
        juce::int64 size = -1;   // the size the archive claims, when not the data's
    };

    // A link whose claimed size is that of its target, as an attacker would
    // write it to pass a check of sizes on disk.
    Entry linkEntry (const juce::String& name, const juce::String& target, juce::int64 targetSize)
    {
        return { name, target, true, targetSize };
    }

    // A zip archive of stored entries. A link entry is marked as Unix tools
    // mark one: made on a Unix host, with S_IFLNK in the upper half of its
    // external attributes.
    juce::MemoryBlock zipOf (const std::vector<Entry>& entries)
    {
        juce::MemoryOutputStream out, central;

        for (const auto& entry : entries)
        {
            const auto offset = (int) out.getPosition();
            const auto nameSize = (short) entry.name.getNumBytesAsUTF8();
            const auto dataSize = (int) entry.data.getNumBytesAsUTF8();
            const auto claimedSize = entry.size >= 0 ? (int) entry.size : dataSize;

            // The parts the local and the central header share: version needed,
            // flags, method (stored), time, date (1 January 1980), CRC, sizes.
            const auto common = [&] (juce::OutputStream& s)
            {
                s.writeShort (10); s.writeShort (0); s.writeShort (0);
                s.writeShort (0); s.writeShort (0x21); s.writeInt (0);
                s.writeInt (dataSize); s.writeInt (claimedSize); s.writeShort (nameSize);
            };

            out.writeInt (0x04034b50);
            common (out);
            out.writeShort (0);
            out << entry.name << entry.data;

            central.writeInt (0x02014b50);
            central.writeShort (entry.link ? (3 << 8) | 20 : 20);
            common (central);
            central.writeShort (0); central.writeShort (0); central.writeShort (0); central.writeShort (0);
            central.writeInt (entry.link ? (int) (0120777u << 16) : 0);
            central.writeInt (offset);
            central << entry.name;
        }

        const auto centralOffset = (int) out.getPosition();
        out << central.getMemoryBlock();
        out.writeInt (0x06054b50);
        out.writeShort (0); out.writeShort (0);
        out.writeShort ((short) entries.size()); out.writeShort ((short) entries.size());
        out.writeInt ((int) central.getDataSize()); out.writeInt (centralOffset);
        out.writeShort (0);
        return out.getMemoryBlock();
    }

    // What stands below a folder, links not followed: each path with its
    // kind, a file's content and modification time, a link's target.
    std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> items;

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            items[f.getRelativePathFrom (root)] = f.isSymbolicLink() ? "link to " + f.getLinkedTarget().getFullPathName()
                                                : f.isDirectory()   ? juce::String ("folder")
                                                                    : f.loadFileAsString() + " @ " + juce::String (f.getLastModificationTime().toMilliseconds());
        return items;
    }

    std::set<juce::String> childNames (const juce::File& folder)
    {
        std::set<juce::String> names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.insert (f.getFileName());
        return names;
    }

    bool installVst3 (const juce::File& folder)
    {
        return InstallEngine::install (folder, "Orvik.vst3", BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize);
    }

    // Puts another deletion in the engine's place for one test.
    class DeletionSwap
    {
    public:
        explicit DeletionSwap (std::function<bool (const juce::File&)> deletion)
            : saved (std::exchange (InstallEngine::deleteTree, std::move (deletion))) {}
        ~DeletionSwap() { InstallEngine::deleteTree = saved; }

    private:
        std::function<bool (const juce::File&)> saved;
    };

    bool deleteForReal (const juce::File& tree)
    {
        tree.deleteRecursively (false);
        return ! tree.exists() && ! tree.isSymbolicLink();
    }

    // Whether anything in the tree, links not followed, passes the test.
    bool anyInTree (const juce::File& tree, const std::function<bool (const juce::File&)>& test)
    {
        if (test (tree))
            return true;

        if (tree.isDirectory() && ! tree.isSymbolicLink())
            for (const auto& child : tree.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                if (anyInTree (child, test))
                    return true;

        return false;
    }

    // Root ignores the read-only mark here, so the mode bits are read.
    bool isReadOnly (const juce::File& f)
    {
        struct stat info {};
        return ! f.isSymbolicLink() && ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
    }

    // Deletes as Windows does, where a read-only file or folder cannot be deleted.
    bool deleteLikeWindows (const juce::File& tree)
    {
        return ! anyInTree (tree, isReadOnly) && deleteForReal (tree);
    }

    class HostileArchive : public ::testing::Test
    {
    protected:
        dravel::test::TempFolder temp;
        const juce::File outside = temp / "outside";
        const juce::File plugins = temp / "plugins";

        void SetUp() override
        {
            outside.getChildFile ("victim.txt").create();
            outside.getChildFile ("victim.txt").replaceWithText ("someone else's file");
            outside.getChildFile ("victim.txt").setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
            plugins.getChildFile ("Orvik.vst3/Contents/plugin").create();
            plugins.getChildFile ("Orvik.vst3/Contents/plugin").replaceWithText ("the old, working plug-in");
        }
    };
}

TEST_F (HostileArchive, ThePlainArchivesOfThisWriterInstall)
{
    const auto archive = zipOf ({ { "Orvik.vst3\\Contents\\", "" }, { "Orvik.vst3\\Contents\\plugin", "new" } });

    ASSERT_TRUE (InstallEngine::install (plugins, "Orvik.vst3", archive.getData(), archive.getSize()));
    EXPECT_EQ (plugins.getChildFile ("Orvik.vst3/Contents/plugin").loadFileAsString(), "new");
    EXPECT_EQ (childNames (plugins), std::set<juce::String> { "Orvik.vst3" });
}

TEST_F (HostileArchive, FailsBeforeAnythingIsWritten)
{
    const auto out = outside.getFullPathName();
    const Entry plain { "Orvik.vst3\\Contents\\plugin", "new" };

    struct Case { const char* what; std::vector<Entry> entries; };
    const Case cases[] {
        { "a link out, then a file of its name", { plain, linkEntry ("Orvik.vst3\\written", out + "/written.txt", 0), { "Orvik.vst3\\written", "through the link" } } },
        { "a link to an outside folder, then a folder below it", { plain, linkEntry ("Orvik.vst3\\dir", out, outside.getSize()), { "Orvik.vst3\\dir\\made\\", "" } } },
        { "a relative link out, then a folder below it", { plain, linkEntry ("Orvik.vst3\\up", "../../../outside", outside.getSize()), { "Orvik.vst3\\up\\made\\", "" } } },
        { "a link to an existing outside file", { plain, linkEntry ("Orvik.vst3\\victim", out + "/victim.txt", outside.getChildFile ("victim.txt").getSize()) } },
        { "a name that climbs out at once", { plain, { "..\\x", "escaped" } } },
        { "a name that climbs out of the bundle", { plain, { "Orvik.vst3\\..\\..\\x", "escaped" } } },
        { "an absolute name", { plain, { out + "/absolute.txt", "escaped" } } },
        { "a drive letter", { plain, { "C:\\x", "escaped" } } },
        { "parts that Windows trims to \"..\"", { plain, { "Orvik.vst3\\.. \\.. \\x", "escaped" } } },
        { "a name beside the bundle", { plain, { "Orvik.vst3.txt", "beside" } } },
    };

    const auto before = snapshot (temp.get());
    ASSERT_EQ (before.size(), 6u);

    for (const auto& [what, entries] : cases)
    {
        const auto archive = zipOf (entries);
        EXPECT_FALSE (InstallEngine::install (plugins, "Orvik.vst3", archive.getData(), archive.getSize())) << what;
        EXPECT_EQ (snapshot (temp.get()), before) << what;
    }
}

namespace
{
    class OldCopies : public dravel::test::MainViewFixture
    {
    protected:
        const juce::File folder = temp / "plugins";
        const juce::File bundle = folder.getChildFile ("Orvik.vst3");

        void makeOldBundle()
        {
            folder.deleteRecursively();
            bundle.getChildFile ("Contents/x86_64-win").createDirectory();
            bundle.getChildFile ("Contents/x86_64-win/Orvik.vst3").replaceWithText ("old plug-in");
            bundle.getChildFile ("desktop.ini").replaceWithText ("[.ShellClassInfo]");
        }
    };
}

TEST_F (OldCopies, ReadOnlyPartsStopNeitherReplaceNorUninstall)
{
    const DeletionSwap windows (deleteLikeWindows);

    for (const auto* readOnly : { "desktop.ini", "Contents" })
    {
        for (const auto uninstalling : { false, true })
        {
            SCOPED_TRACE (juce::String (readOnly) + (uninstalling ? ", uninstall" : ", replace"));
            makeOldBundle();
            ASSERT_TRUE (bundle.getChildFile (readOnly).setReadOnly (true));

            if (uninstalling)
            {
                EXPECT_TRUE (InstallEngine::uninstall (folder, "Orvik.vst3"));
                EXPECT_TRUE (childNames (folder).empty());
            }
            else
            {
                EXPECT_TRUE (installVst3 (folder));
                EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });
                EXPECT_NE (bundle.getChildFile ("Contents/x86_64-win/Orvik.vst3").loadFileAsString(), "old plug-in");
            }
        }
    }
}

TEST_F (OldCopies, LeftoversOfAnInterruptedRunGoAndNoOthers)
{
    const auto elsewhere = temp / "elsewhere";
    const auto keep = elsewhere.getChildFile ("keep.txt");

    for (const auto uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "uninstall" : "install");
        makeOldBundle();
        keep.create();
        keep.setReadOnly (true);

        folder.getChildFile (".dravel-Orvik.vst3.new/Orvik.vst3/partial").create();
        folder.getChildFile (".dravel-Orvik.vst3.old7/Contents/desktop.ini").create();
        folder.getChildFile (".dravel-Orvik.vst3.old7/Contents/desktop.ini").setReadOnly (true);
        ASSERT_TRUE (temp.get().getChildFile ("nowhere").createSymbolicLink (folder.getChildFile (".dravel-Orvik.vst3.old"), true));
        ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile (".dravel-Orvik.vst3.new2"), true));
        folder.getChildFile (".dravel-Orvik.clap.new/Orvik.clap").create();
        folder.getChildFile (".dravel-Orvik.vst3").create();

        std::set<juce::String> expected { ".dravel-Orvik.clap.new", ".dravel-Orvik.vst3" };

        if (uninstalling)
        {
            EXPECT_TRUE (InstallEngine::uninstall (folder, "Orvik.vst3"));
        }
        else
        {
            EXPECT_TRUE (installVst3 (folder));
            expected.insert ("Orvik.vst3");
        }

        EXPECT_EQ (childNames (folder), expected);
        EXPECT_TRUE (keep.existsAsFile() && isReadOnly (keep)) << "a link's target is neither deleted nor changed";
    }
}

TEST_F (OldCopies, ACopyThatCannotBeRemovedNamesItsFormatAsFailed)
{
    // A host holds a file of the old VST3 bundle open.
    const DeletionSwap inUse ([] (const juce::File& tree)
    {
        return ! anyInTree (tree, [] (const juce::File& f) { return f.getFileName() == "in-use"; })
               && deleteForReal (tree);
    });

    const auto vst3 = installFolder (0);
    vst3.getChildFile ("Orvik.vst3/Contents/in-use").create();
    installFolder (2).getChildFile ("Orvik.aaxplugin/Contents/old").create();

    {
        MainComponent view (folders);
        click (view, "SELECT_ALL");
        click (view, "INSTALL");
        EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3" }));
        EXPECT_EQ (childNames (vst3), (std::set<juce::String> { "Orvik.vst3", ".dravel-Orvik.vst3.old" }));
        EXPECT_EQ (childNames (installFolder (2)), std::set<juce::String> { "Orvik.aaxplugin" });
    }

    MainComponent view (folders);
    view.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    click (view, "INSTALL");
    EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3" })) << "the old copy is still there";
    EXPECT_EQ (childNames (vst3), std::set<juce::String> { ".dravel-Orvik.vst3.old" });
    EXPECT_TRUE (childNames (installFolder (2)).empty());
}

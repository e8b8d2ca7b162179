#include "BinaryData.h"
#include "main_view/InstallEngine.h"
#include "platform/FolderHandle.h"
#include "tests/support/HooksSwap.h"
#include "tests/support/InChild.h"
#include "tests/support/MainViewFixture.h"
#include "tests/support/NoRoomToWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using dravel::InstallEngine;
using dravel::test::HooksSwap;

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

    mode_t modeOf (const juce::File& f)
    {
        struct stat info {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
    }

    // What stands below a folder, links not followed: each path with its
    // kind and mode, a file's content and modification time, a link's target.
    std::map<juce::String, juce::String> snapshot (const juce::File& root)
    {
        std::map<juce::String, juce::String> items;

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            items[f.getRelativePathFrom (root)] = juce::String::formatted ("%o", (unsigned) modeOf (f)) + " "
                                                + (f.isSymbolicLink() ? "link to " + f.getLinkedTarget().getFullPathName()
                                                 : f.isDirectory()   ? juce::String ("folder")
                                                                     : f.loadFileAsString() + " @ " + juce::String (f.getLastModificationTime().toMilliseconds()));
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

    // Root may remove anything; an ordinary user may not remove an entry of a
    // folder without its owner's write permission. Tests refuse as he would.
    bool refusedToAnOrdinaryUser (const juce::File& entry)
    {
        return (modeOf (entry.getParentDirectory()) & S_IWUSR) == 0;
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
        { "a part that Windows trims a dot from", { plain, { "Orvik.vst3\\x.\\y", "trimmed" } } },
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
    const HooksSwap ordinaryUser ({ {}, {}, refusedToAnOrdinaryUser, {}, {}, {}, {} });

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
        EXPECT_TRUE (keep.existsAsFile() && (modeOf (keep) & 0222) == 0) << "a link's target is neither deleted nor changed";
    }
}

TEST_F (OldCopies, ACopyThatCannotBeRemovedNamesItsFormatAsFailed)
{
    // A host holds a file of the old VST3 bundle open.
    const HooksSwap inUse ({ {}, {}, [] (const juce::File& entry) { return entry.getFileName() == "in-use"; }, {}, {}, {}, {} });

    const auto vst3 = installFolder (0);
    vst3.getChildFile ("Orvik.vst3/Contents/in-use").create();
    installFolder (2).getChildFile ("Orvik.aaxplugin/Contents/old").create();

    {
        MainComponent view (folders);
        click (view, "SELECT_ALL");
        click (view, "INSTALL");
        EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3" }));
        EXPECT_EQ (childNames (vst3), (std::set<juce::String> { "Orvik.vst3", ".dravel-Orvik.vst3.gone" }));
        EXPECT_EQ (childNames (installFolder (2)), std::set<juce::String> { "Orvik.aaxplugin" });
    }

    MainComponent view (folders);
    view.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    click (view, "INSTALL");
    EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3" })) << "the old copy is still there";
    EXPECT_EQ (childNames (vst3), std::set<juce::String> { ".dravel-Orvik.vst3.gone" });
    EXPECT_TRUE (childNames (installFolder (2)).empty());
}

namespace
{
    // An install folder whose owner swaps one of its folders for a link to a
    // tree he could not otherwise touch, at the moment when the engine has
    // just listed or made that folder. The old bundle also holds a second
    // name of a read-only file of that tree.
    class SwappedFolder : public ::testing::Test
    {
    protected:
        dravel::test::TempFolder temp;
        const juce::File outside = temp / "outside";
        const juce::File plugins = temp / "plugins";
        const juce::File bundle = plugins.getChildFile ("Orvik.vst3");
        const juce::File reference = temp / "reference";

        void SetUp() override
        {
            ASSERT_TRUE (installVst3 (reference));
            outside.getChildFile ("Contents/Resources").createDirectory();
            outside.getChildFile ("Contents/Resources/moduleinfo.json").replaceWithText ("someone else's");
            outside.getChildFile ("shared.txt").replaceWithText ("read-only, and someone else's");
            ASSERT_TRUE (outside.getChildFile ("shared.txt").setReadOnly (true));
            ASSERT_TRUE (outside.getChildFile ("Contents").setReadOnly (true));
            ASSERT_TRUE (outside.getChildFile ("shared.txt").setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
        }

        void makeOldBundle()
        {
            bundle.getChildFile ("Contents/x86_64-win").createDirectory();
            bundle.getChildFile ("Contents/x86_64-win/Orvik.vst3").replaceWithText ("old plug-in");
            ASSERT_EQ (::link (outside.getChildFile ("shared.txt").getFullPathName().toRawUTF8(),
                               bundle.getChildFile ("Contents/shared.txt").getFullPathName().toRawUTF8()), 0);
        }

        // Renames the folder away, out of the install folder, and puts a link
        // to the outside tree in its place.
        void swapForLink (const juce::File& folder)
        {
            ASSERT_EQ (::rename (folder.getFullPathName().toRawUTF8(), (temp / "moved").getFullPathName().toRawUTF8()), 0);
            ASSERT_TRUE (outside.getChildFile ("Contents").createSymbolicLink (folder, false));
        }
    };
}

TEST_F (SwappedFolder, NothingOutsideIsTouchedAndTheResultIsHonest)
{
    enum class Moment { listed, made };
    enum class Bundle { none, old, carried };

    struct Case
    {
        const char* what;
        bool oldBundle, uninstalling;
        Moment moment;
        const char* swapped;    // relative to the install folder
        bool succeeds;
        Bundle after;
    };

    const Case cases[] {
        { "uninstall, a folder of the bundle", true, true, Moment::listed, ".dravel-Orvik.vst3.gone/Contents", true, Bundle::none },
        { "uninstall, the bundle itself", true, true, Moment::listed, ".dravel-Orvik.vst3.gone", true, Bundle::none },
        { "replace, a folder of the old copy", true, false, Moment::listed, ".dravel-Orvik.vst3.gone/Contents", true, Bundle::carried },
        { "install, the staging folder", false, false, Moment::made, ".dravel-Orvik.vst3.new", true, Bundle::carried },
        { "install, a folder being extracted", false, false, Moment::made, ".dravel-Orvik.vst3.new/Orvik.vst3/Contents", false, Bundle::none },
        { "replace, a folder being extracted", true, false, Moment::made, ".dravel-Orvik.vst3.new/Orvik.vst3/Contents", false, Bundle::old },
        { "install, a leftover's folder", false, false, Moment::listed, ".dravel-Orvik.vst3.new3/Contents", true, Bundle::carried },
        { "uninstall, a leftover's folder", false, true, Moment::listed, ".dravel-Orvik.vst3.new3/Contents", true, Bundle::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugins.deleteRecursively();
        (temp / "moved").deleteRecursively();
        plugins.createDirectory();

        if (c.oldBundle)
            makeOldBundle();

        const auto leftover = plugins.getChildFile (".dravel-Orvik.vst3.new3/Contents/x86_64-win");
        ASSERT_TRUE (leftover.createDirectory());
        ASSERT_TRUE (leftover.getChildFile ("Orvik.vst3").replaceWithText ("left over"));

        const auto oldBundle = snapshot (bundle);
        const auto outsideBefore = snapshot (outside);
        const auto target = plugins.getChildFile (c.swapped);
        int swaps = 0;

        const auto swapAt = [&] (Moment moment)
        {
            return [&, moment] (const juce::File& folder)
            {
                if (moment == c.moment && folder == target && swaps++ == 0)
                    swapForLink (folder);
            };
        };

        const HooksSwap attacker ({ swapAt (Moment::listed), swapAt (Moment::made), {}, {}, {}, {}, {} });
        const auto result = c.uninstalling ? InstallEngine::uninstall (plugins, "Orvik.vst3") : installVst3 (plugins);

        EXPECT_EQ (swaps, 1) << "the moment never came";
        EXPECT_EQ (result, c.succeeds);
        EXPECT_EQ (snapshot (outside), outsideBefore);
        EXPECT_EQ (modeOf (outside.getChildFile ("shared.txt")) & 0777, 0444u);

        switch (c.after)
        {
            case Bundle::none:    EXPECT_FALSE (bundle.exists() || bundle.isSymbolicLink()); break;
            case Bundle::old:     EXPECT_EQ (snapshot (bundle), oldBundle); break;
            case Bundle::carried: EXPECT_EQ (snapshot (bundle), snapshot (reference.getChildFile ("Orvik.vst3"))); break;
        }

        const auto names = childNames (plugins);
        EXPECT_TRUE (names.empty() || names == std::set<juce::String> { "Orvik.vst3" }) << "work folders are left";
    }
}

namespace
{
    std::string rawPath (const juce::File& folder, const std::string& name)
    {
        return folder.getFullPathName().toStdString() + "/" + name;
    }

    // What a folder holds, names as the system keeps them: juce::File would
    // mangle one that is not UTF-8.
    std::set<std::string> rawNames (const juce::File& folder)
    {
        std::set<std::string> names;

        if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.insert (entry->d_name);

            ::closedir (dir);
        }

        return names;
    }

    // A chain of folders `depth` deep with a file at its bottom, each made
    // relative to the one above: no path reaches that deep.
    void makeChain (const juce::File& top, int depth)
    {
        ASSERT_TRUE (top.createDirectory());
        auto fd = ::open (top.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);

        for (int i = 0; i < depth && fd >= 0; ++i)
        {
            ::mkdirat (fd, "d", 0755);
            const auto next = ::openat (fd, "d", O_RDONLY | O_DIRECTORY);
            ::close (fd);
            fd = next;
        }

        ASSERT_GE (fd, 0);
        ::close (::openat (fd, "bottom", O_WRONLY | O_CREAT, 0644));
        ::close (fd);
    }

    // Whatever a failed case left, however deep: the temporary folder's own
    // clean-up walks by path and would stop at the path length limit.
    void removeDeep (const juce::File& folder)
    {
        const auto command = "rm -rf '" + folder.getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
    }
}

TEST_F (OldCopies, OddlyNamedEntriesGoWithTheirTrees)
{
    // Names that Windows would not take, one that is no UTF-8, the longest a
    // name may be, blanks and a line break: each an entry all the same.
    const std::string odd[] { "a:b", "a\\b", "\xff\xfe", std::string (255, 'n'), " ", "\n" };
    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));

    for (const auto uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "uninstall" : "replace");
        makeOldBundle();

        for (const auto& name : odd)
        {
            ASSERT_EQ (::mkdir (rawPath (bundle, name).c_str(), 0755), 0);
            ::close (::open ((rawPath (bundle, name) + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
            ::close (::open (rawPath (bundle.getChildFile ("Contents"), name).c_str(), O_WRONLY | O_CREAT, 0644));

            if (name.size() < 200)
            {
                ::close (::open (rawPath (folder, ".dravel-Orvik.vst3." + name).c_str(), O_WRONLY | O_CREAT, 0644));
                ASSERT_EQ (::mkdir (rawPath (folder, ".dravel-Orvik.vst3.new" + name).c_str(), 0755), 0);
                ::close (::open ((rawPath (folder, ".dravel-Orvik.vst3.new" + name) + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644));
            }
        }

        if (uninstalling)
        {
            EXPECT_TRUE (InstallEngine::uninstall (folder, "Orvik.vst3"));
            EXPECT_EQ (rawNames (folder), std::set<std::string>());
        }
        else
        {
            EXPECT_TRUE (installVst3 (folder));
            EXPECT_EQ (rawNames (folder), std::set<std::string> { "Orvik.vst3" });
            EXPECT_EQ (snapshot (bundle), snapshot (reference.getChildFile ("Orvik.vst3")));
        }
    }
}

TEST_F (OldCopies, ADeepTreeGoesWithFewHandlesAndASmallStack)
{
    // Few descriptors, and the stack of a Windows program's main thread: a
    // walk that took a handle and a stack frame a level ran out of both.
    const dravel::test::ChildLimits tight { 128, 1 << 20, false, 60 };

    for (const auto uninstalling : { false, true })
    {
        SCOPED_TRACE (uninstalling ? "uninstall" : "replace");
        makeOldBundle();
        makeChain (uninstalling ? folder.getChildFile (".dravel-Orvik.vst3.new") : bundle.getChildFile ("Contents/deep"), 10000);

        const auto end = dravel::test::runInChild ([&] { return uninstalling ? InstallEngine::uninstall (folder, "Orvik.vst3")
                                                                             : installVst3 (folder); }, tight);

        EXPECT_EQ (end, dravel::test::ChildEnd::succeeded);
        EXPECT_EQ (childNames (folder), uninstalling ? std::set<juce::String>() : std::set<juce::String> { "Orvik.vst3" });
        removeDeep (folder);
    }
}

TEST_F (OldCopies, AFolderThatCannotBeLookedIntoFailsAtOnce)
{
    using dravel::test::ChildEnd;
    const dravel::test::ChildLimits ordinaryRights { 0, 0, true, 20 };

    // Its user may list it but look nothing up in it, as on a volume that
    // went away: every lookup fails.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_EQ (dravel::test::runInChild ([&] { return installVst3 (folder); }, ordinaryRights), ChildEnd::failed);
    EXPECT_EQ (dravel::test::runInChild ([&] { return InstallEngine::uninstall (folder, "Orvik.vst3"); }, ordinaryRights),
               ChildEnd::failed);

    // An install folder that cannot be reached (below someone else's closed
    // folder) may hold a bundle still.
    const auto closed = temp / "closed";
    ASSERT_TRUE (closed.getChildFile ("VST3/Orvik.vst3").createDirectory());
    ASSERT_EQ (::chown (closed.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ (::chmod (closed.getFullPathName().toRawUTF8(), 0700), 0);
    EXPECT_EQ (dravel::test::runInChild ([&] { return InstallEngine::uninstall (closed.getChildFile ("VST3"), "Orvik.vst3"); },
                                         ordinaryRights), ChildEnd::failed);
    EXPECT_TRUE (closed.getChildFile ("VST3/Orvik.vst3").isDirectory());
}

// Unlike one that cannot be reached: where the system says that no folder
// stands, no bundle can, and nothing there is touched.
TEST_F (OldCopies, WhereNoFolderStandsThereIsNothingToUninstall)
{
    const dravel::test::ChildLimits ordinaryRights { 0, 0, true, 20 };
    const auto aFile = temp / "a-file";
    ASSERT_TRUE (aFile.replaceWithText ("not a folder"));

    struct Case { const char* what; juce::File installFolder; };
    const Case cases[] {
        { "nothing", temp / "missing/VST3" },
        { "a file in its place", aFile },
        { "a path through a file", aFile.getChildFile ("VST3") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (dravel::test::runInChild ([&] { return InstallEngine::uninstall (c.installFolder, "Orvik.vst3"); }, ordinaryRights),
                   dravel::test::ChildEnd::succeeded);
        EXPECT_EQ (aFile.loadFileAsString(), "not a folder");
    }
}

namespace
{
    using Work = dravel::FolderHandle::Work;

    // Whether a scanner still holds an entry, asked before each attempt.
    using Hold = std::function<bool()>;

    // Held for the first n attempts; n < 0: for ever.
    Hold times (int n)
    {
        return [n] () mutable
        {
            if (n == 0)
                return false;

            if (n > 0)
                --n;

            return true;
        };
    }

    Hold always() { return times (-1); }

    Hold forMilliseconds (double ms)
    {
        return [ms, since = 0.0] () mutable
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (since == 0)
                since = now;

            return now - since < ms;
        };
    }

    // A scanner's hold on an entry (or, with `orBelow`, on anything in it) for
    // one kind of work, and how often the work was tried.
    struct Busy
    {
        juce::File entry;
        Work work;
        Hold holds;
        bool orBelow = false;
        int asked = 0;
    };

    // Answers the busy hook from the holds, the first that fits deciding.
    bool isHeld (std::vector<Busy>& busy, const juce::File& entry, Work work)
    {
        for (auto& b : busy)
        {
            if (work == b.work && (entry == b.entry || (b.orBelow && entry.isAChildOf (b.entry))))
            {
                ++b.asked;
                return b.holds();
            }
        }

        return false;
    }
}

TEST_F (OldCopies, BusyEntriesAreWaitedForAWhile)
{
    const juce::String movedIn = ".dravel-Orvik.vst3.new/Orvik.vst3", aside = ".dravel-Orvik.vst3.old", gone = ".dravel-Orvik.vst3.gone";

    struct Scan { juce::String entry; Work work; int times; };   // times < 0: always
    struct Case { const char* what; std::vector<Scan> busy; bool succeeds; };
    const Case cases[] {
        { "the new bundle's move in, three times", { { movedIn, Work::moving, 3 } }, true },
        { "the old bundle's move aside, three times", { { "Orvik.vst3", Work::moving, 3 } }, true },
        { "the old copy's move to be removed, three times", { { aside, Work::moving, 3 } }, true },
        { "the old copy's removal, three times", { { gone, Work::removing, 3 } }, true },
        { "the new bundle's move in, always", { { movedIn, Work::moving, -1 } }, false },
        { "the old bundle's move aside, always", { { "Orvik.vst3", Work::moving, -1 } }, false },
        { "the move in always, the put-back three times", { { movedIn, Work::moving, -1 }, { aside, Work::moving, 3 } }, false },
    };

    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));
    const dravel::test::PatienceSwap shortWaits (juce::RelativeTime::milliseconds (300));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        const auto before = snapshot (bundle);

        std::vector<Busy> busy;
        for (const auto& b : c.busy)
            busy.push_back ({ folder.getChildFile (b.entry), b.work, times (b.times) });

        const HooksSwap scanner ({ {}, {}, {}, [&] (const juce::File& entry, Work work) { return isHeld (busy, entry, work); }, {}, {}, {} });

        EXPECT_EQ (installVst3 (folder), c.succeeds);
        EXPECT_EQ (snapshot (bundle), c.succeeds ? snapshot (reference.getChildFile ("Orvik.vst3")) : before);
        EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });

        for (size_t i = 0; i < c.busy.size(); ++i)
            EXPECT_GT (busy[i].asked, c.busy[i].times < 0 ? 1 : c.busy[i].times) << "not tried again: " << c.busy[i].entry;
    }
}

namespace
{
    // Waits for busy entries at once, counting what each allowance spent.
    struct CountedWaits
    {
        std::map<dravel::FolderHandle::Allowance, juce::int64> spent;

        std::function<double (int, dravel::FolderHandle::Allowance)> pause()
        {
            return [this] (int milliseconds, dravel::FolderHandle::Allowance allowance)
            {
                spent[allowance] += milliseconds;
                return (double) milliseconds;
            };
        }
    };
}

TEST_F (OldCopies, AnInterruptedReplaceIsPutBackBeforeTheInstall)
{
    const auto clapFolder = temp / "clap";
    const auto clap = clapFolder.getChildFile ("Orvik.clap");
    const auto installClap = [&] { return InstallEngine::install (clapFolder, "Orvik.clap", BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize); };

    // What was set aside: the bundle, or an older single-file plug-in where
    // ours is a folder. What stands at the bundle's name meanwhile: nothing,
    // or something that cannot be moved (a host holds a file in it).
    enum class SetAside { bundle, singleFile };
    enum class AtTheName { nothing, heldInPlace };

    struct Case
    {
        const char* what;
        bool isClap;
        const char* aside;
        SetAside setAside;
        AtTheName atTheName;
        bool room;
        bool succeeds;
    };

    const Case cases[] {
        { "VST3, no room for the new bundle", false, ".dravel-Orvik.vst3.old", SetAside::bundle, AtTheName::nothing, false, false },
        { "VST3, room for it", false, ".dravel-Orvik.vst3.old2", SetAside::bundle, AtTheName::nothing, true, true },
        { "CLAP, no room for the new bundle", true, ".dravel-Orvik.clap.old", SetAside::bundle, AtTheName::nothing, false, false },
        { "a file aside where the bundle is a folder", false, ".dravel-Orvik.vst3.old", SetAside::singleFile, AtTheName::nothing, false, false },
        { "something held in place at the name", false, ".dravel-Orvik.vst3.old", SetAside::bundle, AtTheName::heldInPlace, true, false },
    };

    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));
    ASSERT_TRUE (InstallEngine::install (reference, "Orvik.clap", BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        clapFolder.deleteRecursively();
        const auto target = c.isClap ? clap : bundle;
        const auto aside = target.getParentDirectory().getChildFile (c.aside);

        // The old copy was moved aside and then the power went.
        if (c.isClap)
            ASSERT_TRUE (clapFolder.createDirectory() && aside.replaceWithText ("old plug-in"));
        else if (c.setAside == SetAside::singleFile)
            ASSERT_TRUE (folder.createDirectory() && aside.replaceWithText ("old single-file plug-in"));
        else
        {
            makeOldBundle();
            ASSERT_TRUE (bundle.moveFileTo (aside));
        }

        if (c.atTheName == AtTheName::heldInPlace)
        {
            const auto held = target.getChildFile ("Contents/x86_64-win/Orvik.vst3");
            ASSERT_TRUE (held.getParentDirectory().createDirectory() && held.replaceWithText ("held"));
        }

        const auto old = snapshot (aside);
        const auto oldFile = aside.loadFileAsString();
        const auto atTheName = snapshot (target);
        CountedWaits waits;
        const HooksSwap host ({ {}, {}, {},
                                [&] (const juce::File& entry, Work work) { return c.atTheName == AtTheName::heldInPlace && work == Work::moving && entry == target; },
                                {}, {}, waits.pause() });
        bool result;

        {
            std::optional<dravel::test::NoRoomToWrite> full;

            if (! c.room)
                full.emplace();

            result = c.isClap ? installClap() : installVst3 (folder);
        }

        EXPECT_EQ (result, c.succeeds);
        const auto names = childNames (target.getParentDirectory());

        if (c.succeeds)
        {
            EXPECT_EQ (snapshot (target), snapshot (reference.getChildFile (target.getFileName())));
            EXPECT_EQ (names, std::set<juce::String> { target.getFileName() });
        }
        else if (c.atTheName == AtTheName::nothing)
        {
            // Put back, whatever it is: it is the plug-in the user had.
            EXPECT_EQ (names, std::set<juce::String> { target.getFileName() });
            EXPECT_EQ (snapshot (target), old);
            EXPECT_EQ (target.loadFileAsString(), oldFile);
        }
        else
        {
            EXPECT_EQ (names, (std::set<juce::String> { target.getFileName(), aside.getFileName() }));
            EXPECT_EQ (snapshot (target), atTheName);
            EXPECT_EQ (snapshot (aside), old) << "the set-aside bundle went before a new one stood at its name";
        }
    }
}

namespace
{
    // What a folder's tree holds, each path relative to it, the folder itself
    // as "".
    std::set<juce::String> treeOf (const juce::File& root)
    {
        std::set<juce::String> paths { "" };

        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            paths.insert (f.getRelativePathFrom (root));

        return paths;
    }
}

TEST_F (OldCopies, TheNewBundleIsOnDiskBeforeTheOldOneMoves)
{

    struct Case { const char* what; const char* bundleName; const void* archive; int size; bool oldBundle; };
    const Case cases[] {
        { "VST3 over an installed bundle", "Orvik.vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize, true },
        { "CLAP over an installed bundle", "Orvik.clap", BinaryData::clap_zip, BinaryData::clap_zipSize, true },
        { "AAX into an empty folder", "Orvik.aaxplugin", BinaryData::aax_zip, BinaryData::aax_zipSize, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reference = temp / "reference";
        reference.deleteRecursively();
        folder.deleteRecursively();
        ASSERT_TRUE (InstallEngine::install (reference, c.bundleName, c.archive, (size_t) c.size));

        if (c.oldBundle)
        {
            ASSERT_TRUE (InstallEngine::install (folder, c.bundleName, c.archive, (size_t) c.size));
        }

        // What a power cut must not lose: every file and folder of the staged
        // bundle, and the install folder's names once the new bundle is in.
        const auto staged = folder.getChildFile (juce::String (".dravel-") + c.bundleName + ".new").getChildFile (c.bundleName);
        std::set<juce::File> mustBeFlushed;

        for (const auto& path : treeOf (reference.getChildFile (c.bundleName)))
            mustBeFlushed.insert (path.isEmpty() ? staged : staged.getChildFile (path));

        std::vector<std::pair<juce::String, juce::File>> events;
        const HooksSwap recorder ({ {}, {}, {}, [&] (const juce::File& entry, Work work)
                                    {
                                        if (work != Work::flushing)
                                            events.emplace_back (work == Work::moving ? "move" : "remove", entry);

                                        return false;
                                    },
                                    [&] (const juce::File& entry) { events.emplace_back ("flush", entry); }, {}, {} });

        ASSERT_TRUE (InstallEngine::install (folder, c.bundleName, c.archive, (size_t) c.size));

        const auto firstMove = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.first == "move"; });
        ASSERT_NE (firstMove, events.end());
        EXPECT_EQ (firstMove->second, c.oldBundle ? folder.getChildFile (c.bundleName) : staged) << "the first move";

        std::set<juce::File> flushedBefore;

        for (auto e = events.begin(); e != firstMove; ++e)
            flushedBefore.insert (e->second);

        for (const auto& entry : mustBeFlushed)
            EXPECT_EQ (flushedBefore.count (entry), 1u) << "not flushed before the first move: " << entry.getFullPathName();

        const auto moveIn = std::find_if (events.begin(), events.end(), [&] (const auto& e) { return e.first == "move" && e.second == staged; });
        ASSERT_NE (moveIn, events.end());
        const auto folderFlushed = std::make_pair (juce::String ("flush"), folder);
        EXPECT_NE (std::find (moveIn, events.end(), folderFlushed), events.end())
            << "the install folder is not flushed after the new bundle moved in";

        // Nor may a power cut bring the removed old copy back beside it.
        const auto oldCopy = folder.getChildFile (juce::String (".dravel-") + c.bundleName + ".gone");
        const auto lastRemoval = std::find_if (events.rbegin(), events.rend(), [&] (const auto& e)
                                               { return e.first == "remove" && (e.second == oldCopy || e.second.isAChildOf (oldCopy)); });
        EXPECT_EQ (lastRemoval != events.rend(), c.oldBundle);

        if (c.oldBundle && lastRemoval != events.rend())
        {
            EXPECT_NE (std::find (lastRemoval.base(), events.end(), folderFlushed), events.end())
                << "the install folder is not flushed after the old copy's removal";
        }
    }
}

TEST_F (OldCopies, ACopyWhoseRemovalBeganIsNeverPutBack)
{
    const juce::String aside = ".dravel-Orvik.vst3.old";
    const dravel::test::PatienceSwap shortWaits (juce::RelativeTime::milliseconds (200));

    // A host holds a file of the old copy; or a scanner holds the copy so
    // that it cannot even be renamed.
    enum class Holds { aFile, theCopy };
    struct Case { const char* what; Holds holds; bool oldBackAtTheEnd; };
    const Case cases[] {
        { "a file of the old copy cannot be removed", Holds::aFile, false },
        { "the old copy cannot be moved to be removed", Holds::theCopy, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        const auto old = snapshot (bundle);
        bool held = true;

        const HooksSwap hostOrScanner ({ {}, {},
            [&] (const juce::File& entry)
            {
                return held && c.holds == Holds::aFile && entry.getFileName() == "desktop.ini"
                    && entry.getRelativePathFrom (folder).startsWith (".dravel-");
            },
            [&] (const juce::File& entry, Work work)
            {
                return held && c.holds == Holds::theCopy && work == Work::moving && entry == folder.getChildFile (aside);
            }, {}, {}, {} });

        // The replace puts the new bundle in, but the old copy stays beside it.
        EXPECT_FALSE (installVst3 (folder));
        EXPECT_NE (snapshot (bundle), old);

        if (c.holds == Holds::theCopy)
        {
            EXPECT_EQ (snapshot (folder.getChildFile (aside)), old) << "touched, though it could not be moved";
        }

        // The uninstall removes the bundle; the copy stays.
        EXPECT_FALSE (InstallEngine::uninstall (folder, "Orvik.vst3"));
        EXPECT_FALSE (bundle.exists());

        // Then an install that cannot fit: it may put back only a whole bundle.
        held = false;

        {
            const dravel::test::NoRoomToWrite full;
            EXPECT_FALSE (installVst3 (folder));
        }

        if (c.oldBackAtTheEnd)
        {
            EXPECT_EQ (snapshot (bundle), old);
        }
        else
        {
            EXPECT_FALSE (bundle.exists() || bundle.isSymbolicLink()) << "a gutted copy was put back";
        }

        folder.deleteRecursively();
    }
}

TEST_F (OldCopies, OneClickWaitsAFewSecondsInAll)
{
    using Allowance = dravel::FolderHandle::Allowance;
    const auto patience = dravel::FolderHandle::patience.inMilliseconds();

    const char* bundleNames[] { "Orvik.vst3", "Orvik.clap", "Orvik.aaxplugin" };
    const void* archives[] { BinaryData::vst3_zip, BinaryData::clap_zip, BinaryData::aax_zip };
    const int sizes[] { BinaryData::vst3_zipSize, BinaryData::clap_zipSize, BinaryData::aax_zipSize };

    // However many entries are busy, the waiting ends once the allowances
    // it draws on are spent: an uninstall only removes, on the work's; an
    // install also clears its staging folder away, which the scanner holds
    // too, on the undoing's. Waiting for each entry in turn, or for each
    // format, would spend several times as much.
    struct Case { const char* what; bool click, uninstalling; juce::int64 undoSpent; };
    const Case cases[] {
        { "one format uninstalled on its own", false, true, 0 },
        { "one format installed on its own", false, false, patience },
        { "a click that uninstalls three formats", true, true, 0 },
        { "a click that installs three formats", true, false, patience },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto formats = c.click ? 3 : 1;
        std::vector<std::map<juce::String, juce::String>> before;

        // Installed bundles, and beside each a leftover of twenty files that
        // the scanner keeps busy too.
        for (int f = 0; f < formats; ++f)
        {
            installFolder (f).deleteRecursively();
            ASSERT_TRUE (InstallEngine::install (installFolder (f), bundleNames[f], archives[f], (size_t) sizes[f]));

            for (int i = 0; i < 20; ++i)
                ASSERT_TRUE (installFolder (f).getChildFile (juce::String (".dravel-") + bundleNames[f] + ".new5/file" + juce::String (i)).create());

            before.push_back (snapshot (installFolder (f).getChildFile (bundleNames[f])));
        }

        int busyAnswers = 0;
        CountedWaits waits;
        const HooksSwap scanner ({ {}, {}, {}, [&] (const juce::File&, Work work)
                                   {
                                       if (work != Work::removing)
                                           return false;

                                       ++busyAnswers;
                                       return true;
                                   }, {}, {}, waits.pause() });

        if (c.click)
        {
            MainComponent view (folders);
            view.modifierKeysChanged (juce::ModifierKeys (c.uninstalling ? juce::ModifierKeys::shiftModifier : 0));
            click (view, "SELECT_ALL");
            click (view, "INSTALL");
            EXPECT_EQ (view.failedFormats, juce::StringArray ({ "VST3", "CLAP", "AAX" }));
        }
        else
        {
            EXPECT_FALSE (c.uninstalling ? InstallEngine::uninstall (installFolder (0), bundleNames[0])
                                         : InstallEngine::install (installFolder (0), bundleNames[0], archives[0], (size_t) sizes[0]));
        }

        EXPECT_EQ (waits.spent[Allowance::work], patience) << busyAnswers << " busy answers";
        EXPECT_EQ (waits.spent[Allowance::undo], c.undoSpent) << busyAnswers << " busy answers";
        EXPECT_GT (busyAnswers, 20);

        // An uninstall moves the bundle away whole before its removal fails.
        for (int f = 0; f < formats; ++f)
            EXPECT_EQ (snapshot (installFolder (f).getChildFile (c.uninstalling ? juce::String (".dravel-") + bundleNames[f] + ".gone"
                                                                                 : juce::String (bundleNames[f]))),
                       before[(size_t) f]) << bundleNames[f];
    }
}

// Whatever step a scanner holds up, and for however long, a replace leaves the
// old bundle whole (at its name, or aside for the next install to put back) or
// the new one at its name, with the old one whole beside it where it could not
// be removed.
TEST_F (OldCopies, AHeldUpReplaceLeavesOnlyWholeBundles)
{
    const auto patience = juce::RelativeTime::milliseconds (600);
    const dravel::test::PatienceSwap shortWaits (patience);

    const auto stagingFolder = folder.getChildFile (".dravel-Orvik.vst3.new");
    const auto staged = stagingFolder.getChildFile ("Orvik.vst3");
    const auto aside = folder.getChildFile (".dravel-Orvik.vst3.old");
    bool stagingMade = false;
    const Hold untilStagingIsMade = [&] { return ! stagingMade; };

    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));

    // An installed old bundle, or one that an interrupted replace left aside.
    enum class Start { installed, setAside };
    enum class Left { oldAtItsName, oldAside, newAlone, newAndOldAside };

    struct Case
    {
        const char* what;
        Start start;
        bool allowanceSpent;   // by waits earlier in the click
        std::vector<Busy> busy;
        bool succeeds;
        Left left;
    };

    const Case cases[] {
        { "the move-in stays busy, the move back is busy for a while", Start::installed, false,
          { { staged, Work::moving, always() }, { aside, Work::moving, forMilliseconds (300) } }, false, Left::oldAtItsName },
        { "the move-in stays busy, the staged bundle's removal is busy for a while", Start::installed, false,
          { { staged, Work::moving, always() }, { stagingFolder, Work::removing, forMilliseconds (300), true } }, false, Left::oldAtItsName },
        { "the put-back is busy once in a click that spent its allowance, the move-in stays busy", Start::setAside, true,
          { { aside, Work::moving, times (1) }, { staged, Work::moving, always() } }, false, Left::oldAtItsName },
        { "the put-back stays busy, then the move-in too", Start::setAside, false,
          { { aside, Work::moving, untilStagingIsMade }, { staged, Work::moving, always() } }, false, Left::oldAside },
        { "the put-back stays busy, then the new bundle goes in", Start::setAside, false,
          { { aside, Work::moving, untilStagingIsMade } }, true, Left::newAlone },
        { "the install folder cannot be flushed once the new bundle is in", Start::installed, false,
          { { folder, Work::flushing, always() } }, false, Left::newAndOldAside },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        const auto old = snapshot (bundle);

        if (c.start == Start::setAside)
        {
            ASSERT_TRUE (bundle.moveFileTo (aside));
        }

        stagingMade = false;
        const auto spender = temp / "spender";
        c.busy.push_back ({ spender, Work::moving, always() });

        const HooksSwap scanner ({ {}, [&] (const juce::File& made) { stagingMade = stagingMade || made == stagingFolder; }, {},
                                   [&] (const juce::File& entry, Work work) { return isHeld (c.busy, entry, work); }, {}, {}, {} });
        bool result;

        {
            std::optional<dravel::FolderHandle::SharedPatience> click;

            // Waits for an entry that stays busy, until nothing is left to wait.
            if (c.allowanceSpent)
            {
                click.emplace();
                const auto anywhere = dravel::FolderHandle::open (temp.get(), dravel::FolderHandle::Rights::change);

                for (auto start = 0.0, took = 2.0; took >= 2; took = juce::Time::getMillisecondCounterHiRes() - start)
                {
                    start = juce::Time::getMillisecondCounterHiRes();
                    ASSERT_FALSE (anywhere->move (spender.getFileName(), *anywhere, "spent"));
                }
            }

            result = installVst3 (folder);
        }

        EXPECT_EQ (result, c.succeeds);
        const auto carried = snapshot (reference.getChildFile ("Orvik.vst3"));

        switch (c.left)
        {
            case Left::oldAtItsName:
                EXPECT_EQ (snapshot (bundle), old);
                EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });
                break;
            case Left::oldAside:
                EXPECT_EQ (snapshot (aside), old);
                EXPECT_EQ (childNames (folder), std::set<juce::String> { aside.getFileName() });
                break;
            case Left::newAlone:
                EXPECT_EQ (snapshot (bundle), carried);
                EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });
                break;
            case Left::newAndOldAside:
                EXPECT_EQ (snapshot (bundle), carried);
                EXPECT_EQ (snapshot (aside), old);
                EXPECT_EQ (childNames (folder), (std::set<juce::String> { "Orvik.vst3", aside.getFileName() }));
                break;
        }
    }
}

TEST_F (OldCopies, OnlyWaitingSpendsTheAllowance)
{
    const auto patience = juce::RelativeTime::milliseconds (300);
    const dravel::test::PatienceSwap shortWaits (patience);
    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));
    makeOldBundle();

    // Work slower than all the waiting allowed (a slow disk), then a scanner
    // that holds the new bundle for a few tries.
    const auto staged = folder.getChildFile (".dravel-Orvik.vst3.new/Orvik.vst3");
    std::vector<Busy> busy { { staged, Work::moving, times (3) } };
    const HooksSwap slowDiskAndScanner ({ {}, [&] (const juce::File& made)
                                          {
                                              if (made == staged.getParentDirectory())
                                                  juce::Thread::sleep ((int) patience.inMilliseconds() + 100);
                                          },
                                          {}, [&] (const juce::File& entry, Work work) { return isHeld (busy, entry, work); }, {}, {}, {} });

    const dravel::FolderHandle::SharedPatience click;
    EXPECT_TRUE (installVst3 (folder));
    EXPECT_EQ (snapshot (bundle), snapshot (reference.getChildFile ("Orvik.vst3")));
    EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });
}

TEST_F (OldCopies, AnUninstallTakesTheBundleWholeOrNotAtAll)
{
    const dravel::test::PatienceSwap shortWaits (juce::RelativeTime::milliseconds (200));
    const auto gone = folder.getChildFile (".dravel-Orvik.vst3.gone");

    // A host has the plug-in loaded: its file cannot be removed (as an
    // immutable file cannot), or the bundle cannot even be moved (as Windows
    // refuses to move a folder with an open file in it).
    struct Case { const char* what; bool fileHeld, bundleHeld; };
    const Case cases[] {
        { "its plug-in file cannot be removed", true, false },
        { "it cannot be moved", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        const auto old = snapshot (bundle);

        const HooksSwap host ({ {}, {}, [&] (const juce::File& entry) { return c.fileHeld && entry.getFileName() == "Orvik.vst3" && entry.isAChildOf (gone); },
                                [&] (const juce::File& entry, Work work) { return c.bundleHeld && work == Work::moving && entry == bundle; }, {}, {}, {} });

        EXPECT_FALSE (InstallEngine::uninstall (folder, "Orvik.vst3"));

        if (c.bundleHeld)
        {
            EXPECT_EQ (snapshot (bundle), old);
            EXPECT_EQ (childNames (folder), std::set<juce::String> { "Orvik.vst3" });
        }
        else
        {
            EXPECT_FALSE (bundle.exists()) << "a gutted bundle stands at its name";
            EXPECT_EQ (childNames (folder), std::set<juce::String> { gone.getFileName() });
            EXPECT_TRUE (gone.getChildFile ("Contents/x86_64-win/Orvik.vst3").existsAsFile());
        }
    }
}

TEST_F (OldCopies, ARemainderThatCannotBeRemovedNeverBlocksAnInstall)
{
    const auto clapFolder = temp / "clap";

    // A file that a running host holds (a loaded plug-in), in what an earlier
    // run left beside the bundle; the remainder's name once the install has
    // tried to remove it.
    struct Case
    {
        const char* what;
        juce::File installFolder;
        const char* bundleName;
        const void* archive;
        int size;
        bool oldBundle;
        juce::String held, remainder;
    };

    const Case cases[] {
        { "a loaded CLAP that an uninstall could not remove", clapFolder, "Orvik.clap", BinaryData::clap_zip,
          BinaryData::clap_zipSize, false, ".dravel-Orvik.clap.gone", ".dravel-Orvik.clap.gone" },
        { "a staged bundle that a crash left, beside an old bundle", folder, "Orvik.vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize, true,
          ".dravel-Orvik.vst3.new/Orvik.vst3/Contents/x86_64-win/loaded.vst3", ".dravel-Orvik.vst3.new" },
        { "an old copy that a crash set aside, beside an old bundle", folder, "Orvik.vst3", BinaryData::vst3_zip, BinaryData::vst3_zipSize, true,
          ".dravel-Orvik.vst3.old/Contents/x86_64-win/loaded.vst3", ".dravel-Orvik.vst3.gone" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reference = temp / "reference";
        reference.deleteRecursively();
        c.installFolder.deleteRecursively();
        ASSERT_TRUE (InstallEngine::install (reference, c.bundleName, c.archive, (size_t) c.size));
        const auto carried = snapshot (reference.getChildFile (c.bundleName));
        const auto install = [&] { return InstallEngine::install (c.installFolder, c.bundleName, c.archive, (size_t) c.size); };

        if (c.oldBundle)
        {
            makeOldBundle();
        }

        ASSERT_TRUE (c.installFolder.getChildFile (c.held).create());
        const auto heldName = c.held.fromLastOccurrenceOf ("/", false, false);
        bool hostRuns = true;
        const HooksSwap host ({ {}, {}, [&] (const juce::File& entry) { return hostRuns && entry.getFileName() == heldName; }, {}, {}, {}, {} });

        // The new bundle goes in around the remainder, which still counts as
        // a failure: hosts that scan folders recursively may find it.
        EXPECT_FALSE (install());
        const auto bundle = c.installFolder.getChildFile (c.bundleName);
        EXPECT_EQ (snapshot (bundle), carried);
        EXPECT_EQ (childNames (c.installFolder), (std::set<juce::String> { c.bundleName, c.remainder }));

        // Once the host has quit, the next install removes it.
        hostRuns = false;
        EXPECT_TRUE (install());
        EXPECT_EQ (snapshot (bundle), carried);
        EXPECT_EQ (childNames (c.installFolder), std::set<juce::String> { c.bundleName });
    }
}

// A click says it is done only once the install folder has been flushed after
// its last removal: on POSIX systems a power cut after it then brings back
// neither the bundle nor an old copy nor the staging folder. (On Windows the
// folder's flush does nothing; see FolderHandle::flush.)
TEST_F (OldCopies, WhatAClickRemovedStaysRemoved)
{
    const dravel::test::PatienceSwap shortWaits (juce::RelativeTime::milliseconds (200));

    struct Case { const char* what; bool uninstalling, flushFails; };
    const Case cases[] {
        { "an install over a bundle", false, false },
        { "an uninstall", true, false },
        { "an uninstall whose flush fails", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        folder.getChildFile (".dravel-Orvik.vst3.new/Orvik.vst3/partial").create();
        folder.getChildFile (".dravel-Orvik.vst3.gone/Contents/desktop.ini").create();

        std::vector<std::pair<juce::String, juce::File>> events;
        const HooksSwap recorder ({ {}, {}, {}, [&] (const juce::File& entry, Work work)
                                    {
                                        if (work == Work::removing)
                                            events.emplace_back ("remove", entry);

                                        return c.flushFails && work == Work::flushing && entry == folder;
                                    },
                                    [&] (const juce::File& entry) { events.emplace_back ("flush", entry); }, {}, {} });

        EXPECT_EQ (c.uninstalling ? InstallEngine::uninstall (folder, "Orvik.vst3") : installVst3 (folder), ! c.flushFails);
        EXPECT_EQ (childNames (folder), c.uninstalling ? std::set<juce::String>() : std::set<juce::String> { "Orvik.vst3" });

        const auto lastRemoval = std::find_if (events.rbegin(), events.rend(), [] (const auto& e) { return e.first == "remove"; });
        ASSERT_NE (lastRemoval, events.rend());
        EXPECT_EQ (std::find (lastRemoval.base(), events.end(), std::make_pair (juce::String ("flush"), folder)) != events.end(),
                   ! c.flushFails) << "the install folder is not flushed after the last removal";
    }
}

// Each step after the new bundle stands counts: a staging folder left behind
// is a second copy for hosts that scan folders recursively, and an unflushed
// folder may bring back what was removed. Only that step fails here; the
// replace before it, its own flush included, goes through.
TEST_F (OldCopies, AnInstallFailsWhenItsLastStepsDo)
{
    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));
    const auto carried = snapshot (reference.getChildFile ("Orvik.vst3"));
    const auto staging = folder.getChildFile (".dravel-Orvik.vst3.new");

    struct Case { const char* what; bool stagingStays, lastFlushFails; };
    const Case cases[] {
        { "the staging folder cannot be removed", true, false },
        { "the last flush of the install folder fails", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeOldBundle();
        bool stagingRemovalBegan = false;
        CountedWaits waits;
        const HooksSwap failingStep ({ {}, {},
            [&] (const juce::File& entry) { return c.stagingStays && entry == staging; },
            [&] (const juce::File& entry, Work work)
            {
                stagingRemovalBegan = stagingRemovalBegan || (work == Work::removing && entry == staging);
                return c.lastFlushFails && stagingRemovalBegan && work == Work::flushing && entry == folder;
            }, {}, {}, waits.pause() });

        EXPECT_FALSE (installVst3 (folder));
        EXPECT_EQ (snapshot (bundle), carried);
        std::set<juce::String> left { "Orvik.vst3" };

        if (c.stagingStays)
            left.insert (staging.getFileName());

        EXPECT_EQ (childNames (folder), left);
    }
}

namespace
{
    // Leaves this process `free` descriptors to open, as a small `ulimit -n`
    // would: the limit is the lowest number that no descriptor may reach.
    bool leaveFreeDescriptors (int free)
    {
        std::set<int> open;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            const auto own = ::dirfd (dir);

            while (const auto* entry = ::readdir (dir))
                if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != own)
                    open.insert (std::atoi (entry->d_name));

            ::closedir (dir);
        }

        int limit = free;

        while (limit - (int) std::distance (open.begin(), open.lower_bound (limit)) < free)
            ++limit;

        rlimit files {};
        ::getrlimit (RLIMIT_NOFILE, &files);
        files.rlim_cur = (rlim_t) limit;
        return ! open.empty() && ::setrlimit (RLIMIT_NOFILE, &files) == 0;
    }
}

// A folder that cannot be listed (too many open files) is no empty folder:
// with any number of descriptors to spare, an install either fails or has
// flushed every file and folder of the new bundle.
TEST_F (OldCopies, AnInstallThatSucceedsHasFlushedAllOfTheBundle)
{
    const auto reference = temp / "reference";
    ASSERT_TRUE (installVst3 (reference));
    const auto staged = folder.getChildFile (".dravel-Orvik.vst3.new/Orvik.vst3");

    std::set<juce::File> wholeBundle;

    for (const auto& path : treeOf (reference.getChildFile ("Orvik.vst3")))
        wholeBundle.insert (path.isEmpty() ? staged : staged.getChildFile (path));

    std::set<juce::File> flushed;
    const HooksSwap recorder ({ {}, {}, {}, {}, [&] (const juce::File& entry) { flushed.insert (entry); }, {}, {} });

    const auto carried = snapshot (reference.getChildFile ("Orvik.vst3"));
    bool someSucceeded = false;

    for (int free = 1; free <= 12; ++free)
    {
        SCOPED_TRACE (juce::String (free) + " descriptors to spare");
        folder.deleteRecursively();

        const auto end = dravel::test::runInChild ([&]
        {
            return leaveFreeDescriptors (free)
                && (! installVst3 (folder) || std::includes (flushed.begin(), flushed.end(), wholeBundle.begin(), wholeBundle.end()));
        });

        EXPECT_EQ (end, dravel::test::ChildEnd::succeeded);
        someSucceeded = someSucceeded || snapshot (bundle) == carried;
    }

    EXPECT_TRUE (someSucceeded) << "no install had descriptors enough";
}

#include "main_view/FormatState.h"
#include "main_view/NameTables.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

// The plug-in files are the stand-in DLLs of tests/fixtures, real Windows images whose
// version resources say 1.3.9.0, 1.4.0.0, 1.10.0.0 and 1.5.0.0, and one without any.

namespace
{
    using dravel::FormatState;

    constexpr int vst3 = 0, clap = 1, aax = 2;
    const juce::String productName ("Orvik");
    const juce::String productVersion ("1.4.0");

    const char* const formatLabels[] = { "VST3", "CLAP", "AAX" };

    juce::File fixture (const juce::String& name)
    {
        return juce::File (DRAVEL_FIXTURE_DIR).getChildFile (name);
    }

    // What one path inside the install folder is made of.
    enum class Kind { folder, text, dll, pipe, link };

    struct Item
    {
        juce::String path;
        Kind kind;
        const char* dll = nullptr;   // fixture file name, for Kind::dll
        juce::String to = {};        // what a Kind::link points at, from the install folder
    };

    void lay (const juce::File& installFolder, const Item& item)
    {
        const auto target = installFolder.getChildFile (item.path);

        if (item.kind != Kind::folder)
        {
            ASSERT_TRUE (target.getParentDirectory().createDirectory());
        }

        switch (item.kind)
        {
            case Kind::folder:
                ASSERT_TRUE (target.createDirectory());
                break;
            case Kind::text:
                ASSERT_TRUE (target.replaceWithText ("not a plug-in"));
                break;
            case Kind::dll:
                ASSERT_TRUE (fixture (item.dll).existsAsFile()) << item.dll;
                ASSERT_TRUE (fixture (item.dll).copyFileTo (target));
                break;
            case Kind::pipe:
                ASSERT_EQ (::mkfifo (target.getFullPathName().toRawUTF8(), 0644), 0);
                break;
            case Kind::link:
                // A link that led nowhere would show no version for the wrong reason.
                ASSERT_TRUE (installFolder.getChildFile (item.to).exists()) << item.to;
                ASSERT_TRUE (installFolder.getChildFile (item.to).createSymbolicLink (target, false));
                break;
        }
    }

    // The path inside the install folder that each format reads its version from.
    const char* const pluginPaths[] =
    {
        "Orvik.vst3/Contents/x86_64-win/Orvik.vst3",
        "Orvik.clap",
        "Orvik.aaxplugin/Contents/x64/Orvik.aaxplugin",
    };

    void expectState (const FormatState& s, const juce::File& installFolder, int format,
                      bool installed, const char* version, bool needsUpdate, const char* status)
    {
        EXPECT_EQ (s.bundleFile, installFolder.getChildFile (productName + formatExtensions[format]));
        EXPECT_EQ (s.installed, installed);
        EXPECT_EQ (s.installedVersion, juce::String (version));
        EXPECT_EQ (s.needsUpdate, needsUpdate);
        EXPECT_EQ (s.statusText, juce::String (status));
        EXPECT_EQ (FormatState::isInstalled (installFolder, productName, format), installed);
        EXPECT_EQ (FormatState::bundleOf (installFolder, productName, format), s.bundleFile);
    }

    struct Case
    {
        const char* what;
        int format;
        std::vector<Item> items;        // laid into a fresh install folder
        bool installed;
        const char* version;
        bool needsUpdate;
        const char* status;
    };

    // Each case in an install folder of its own, with room beside it ("../away")
    // for what its links point at.
    void expectCases (const std::vector<Case>& cases)
    {
        const dravel::test::TempFolder temp;

        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases[i];
            SCOPED_TRACE (juce::String (formatLabels[c.format]) + ": " + c.what);

            const auto installFolder = temp / (juce::String ((int) i) + "/install");
            ASSERT_TRUE (installFolder.createDirectory());

            for (const auto& item : c.items)
                lay (installFolder, item);

            expectState (FormatState::read (installFolder, productName, productVersion, c.format),
                         installFolder, c.format, c.installed, c.version, c.needsUpdate, c.status);
        }
    }

    TEST (FormatState, ReadsTheInstallStateOfEachFormatFromTheDisk)
    {
        std::vector<Case> cases;

        for (int f : { vst3, clap, aax })
        {
            const auto dllCase = [&] (const char* what, const char* dll, const char* version, bool update, const char* status)
            {
                cases.push_back ({ what, f, { { pluginPaths[f], Kind::dll, dll } }, true, version, update, status });
            };

            dllCase ("older version",         "orvik-1.3.9.0.dll",    "1.3.9.0",  true,  "v1.3.9.0 NEEDS UPDATE");
            dllCase ("four-part same version", "orvik-1.4.0.0.dll",   "1.4.0.0",  false, "v1.4.0.0 INSTALLED");
            dllCase ("minor 10 beats minor 4", "orvik-1.10.0.0.dll",  "1.10.0.0", false, "v1.10.0.0 INSTALLED");
            dllCase ("newer version",         "orvik-1.5.0.0.dll",    "1.5.0.0",  false, "v1.5.0.0 INSTALLED");
            dllCase ("no version resource",   "orvik-no-version.dll", "",         false, "INSTALLED");

            const juce::String bundle = productName + formatExtensions[f];
            cases.push_back ({ "nothing in the folder", f, {}, false, "", false, "NOT INSTALLED" });
            cases.push_back ({ "a plain file of the bundle's name", f,
                               { { bundle, Kind::text } }, true, "", false, "INSTALLED" });
            cases.push_back ({ "a bundle folder without a plug-in file", f,
                               { { bundle, Kind::folder } }, true, "", false, "INSTALLED" });
        }

        // A version-carrying DLL anywhere but the format's own place is not read.
        cases.push_back ({ "AAX: DLL at the bundle folder's level", aax,
                           { { "Orvik.aaxplugin/Orvik.aaxplugin", Kind::dll, "orvik-1.3.9.0.dll" } },
                           true, "", false, "INSTALLED" });
        cases.push_back ({ "AAX: DLL in the VST3 platform folder", aax,
                           { { "Orvik.aaxplugin/Contents/x86_64-win/Orvik.aaxplugin", Kind::dll, "orvik-1.3.9.0.dll" } },
                           true, "", false, "INSTALLED" });
        cases.push_back ({ "VST3: DLL in the AAX platform folder", vst3,
                           { { "Orvik.vst3/Contents/x64/Orvik.vst3", Kind::dll, "orvik-1.3.9.0.dll" } },
                           true, "", false, "INSTALLED" });
        cases.push_back ({ "VST3: DLL under another name", vst3,
                           { { "Orvik.vst3/Contents/x86_64-win/Orvik.dll", Kind::dll, "orvik-1.3.9.0.dll" } },
                           true, "", false, "INSTALLED" });
        // Another format's bundle in the same folder says nothing about this one.
        cases.push_back ({ "CLAP: only a VST3 bundle in the folder", clap,
                           { { pluginPaths[vst3], Kind::dll, "orvik-1.4.0.0.dll" } },
                           false, "", false, "NOT INSTALLED" });

        expectCases (cases);
    }

    // The tiles read this on every paint, and anyone may change an install folder.
    // Below it the plug-in file counts only as a plain file reached without a link:
    // a pipe must not hold the window up, and a link must not lend the bundle a
    // version from elsewhere. Such a bundle is installed, of no known version.
    TEST (FormatState, OnlyAPlainFileReachedWithoutALinkGivesAVersion)
    {
        std::vector<Case> cases;

        for (int f : { vst3, clap, aax })
        {
            const juce::String bundle = productName + formatExtensions[f];
            const juce::String plugin = pluginPaths[f];
            const auto add = [&] (const char* what, std::vector<Item> items)
            {
                cases.push_back ({ what, f, std::move (items), true, "", false, "INSTALLED" });
            };

            add ("a pipe at the plug-in file's name", { { plugin, Kind::pipe } });
            add ("a link to a pipe", { { "../away/pipe", Kind::pipe }, { plugin, Kind::link, nullptr, "../away/pipe" } });
            add ("a link to a versioned plug-in file",
                 { { plugin, Kind::link, nullptr, fixture ("orvik-1.3.9.0.dll").getFullPathName() } });

            if (f == clap)
                continue;

            // The same bundle, readable where it lies, is reached through a link.
            const Item bundleElsewhere { "../away/" + plugin, Kind::dll, "orvik-1.3.9.0.dll" };
            add ("a link in place of Contents", { bundleElsewhere, { bundle + "/Contents", Kind::link, nullptr, "../away/" + bundle + "/Contents" } });
            add ("a bundle that is a link to a bundle folder", { bundleElsewhere, { bundle, Kind::link, nullptr, "../away/" + bundle } });
            add ("a folder at the plug-in file's name", { { plugin, Kind::folder } });
        }

        expectCases (cases);
    }

    TEST (FormatState, AMissingInstallFolderMeansNotInstalled)
    {
        const dravel::test::TempFolder temp;
        const auto missing = temp / "no/such/folder";

        for (int f : { vst3, clap, aax })
        {
            SCOPED_TRACE (formatLabels[f]);
            expectState (FormatState::read (missing, productName, productVersion, f),
                         missing, f, false, "", false, "NOT INSTALLED");
        }

        EXPECT_FALSE (missing.exists());
    }

    // A format without a folder (its key missing from the settings file, or holding
    // a relative path) has no bundle: its name alone would resolve against the root
    // of the drive. Here the product name reaches from the root down into the
    // test's own folder, where a full bundle lies, so a read at the root finds it.
    TEST (FormatState, AFormatWithoutAFolderIsNotInstalledWhateverLiesAtTheRoot)
    {
        const dravel::test::TempFolder temp;
        const auto nameFromRoot = temp.get().getFullPathName().substring (1) + "/" + productName;

        for (int f : { vst3, clap, aax })
        {
            SCOPED_TRACE (formatLabels[f]);
            lay (temp.get(), { pluginPaths[f], Kind::dll, "orvik-1.3.9.0.dll" });
            ASSERT_TRUE (juce::File().getChildFile (nameFromRoot + formatExtensions[f]).exists());

            const auto s = FormatState::read (juce::File(), nameFromRoot, productVersion, f);
            EXPECT_EQ (s.bundleFile, juce::File());
            EXPECT_FALSE (s.installed);
            EXPECT_EQ (s.installedVersion, juce::String());
            EXPECT_FALSE (s.needsUpdate);
            EXPECT_EQ (s.statusText, "NOT INSTALLED");
            EXPECT_FALSE (FormatState::isInstalled (juce::File(), nameFromRoot, f));
        }
    }

    // Nothing is cached: every call sees what another program did in between.
    TEST (FormatState, FollowsTheDiskFromOneCallToTheNext)
    {
        const dravel::test::TempFolder temp;

        for (int f : { vst3, clap, aax })
        {
            SCOPED_TRACE (formatLabels[f]);
            const auto folder = temp / formatLabels[f];
            ASSERT_TRUE (folder.createDirectory());

            lay (folder, { pluginPaths[f], Kind::dll, "orvik-1.3.9.0.dll" });
            EXPECT_EQ (FormatState::read (folder, productName, productVersion, f).statusText, "v1.3.9.0 NEEDS UPDATE");

            ASSERT_TRUE (folder.getChildFile (pluginPaths[f]).deleteFile());
            lay (folder, { pluginPaths[f], Kind::dll, "orvik-1.5.0.0.dll" });
            EXPECT_EQ (FormatState::read (folder, productName, productVersion, f).statusText, "v1.5.0.0 INSTALLED");

            ASSERT_TRUE (folder.getChildFile (productName + formatExtensions[f]).deleteRecursively());
            expectState (FormatState::read (folder, productName, productVersion, f),
                         folder, f, false, "", false, "NOT INSTALLED");
        }
    }
}

#pragma once

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

#include "look_and_feel/Palette.h"
#include "main_view/MainComponent.h"
#include "tests/support/TempFolder.h"

namespace dravel::test
{
    // A main view whose system folders all lie in a fresh temporary root.
    class MainViewFixture : public ::testing::Test
    {
    protected:
        TempFolder temp;
        SystemFolders folders = SystemFolders::underRoot (temp.get());

        // Like a machine's, the root is writable by its owner alone: INSTALL
        // makes its lock folder there and refuses it under a root that others
        // may write.
        MainViewFixture() { ::chmod (temp.get().getFullPathName().toRawUTF8(), 0755); }

        juce::File installFolder (int format) const
        {
            const char* children[] = { "VST3", "CLAP", "Avid/Audio/Plug-Ins" };
            return folders.installRoot.getChildFile (children[format]);
        }

        // The shared settings file in the maker's folder, as another of the
        // maker's installers may have left it: one attribute per key given.
        juce::File writeSettings (const std::map<juce::String, juce::File>& paths) const
        {
            const auto file = folders.commonApplicationData.getChildFile ("Morvane/DravelSettings.txt");
            file.getParentDirectory().createDirectory();

            juce::XmlElement root ("Dravel_Settings");
            for (const auto& [key, folder] : paths)
                root.setAttribute (juce::Identifier (key), folder.getFullPathName());

            EXPECT_TRUE (root.writeTo (file));
            return file;
        }

        // One format in each install state: VST3 out of date (1.3.9.0), CLAP up to
        // date (1.4.0.0), AAX missing.
        void installOneOfEachState() const
        {
            const juce::File fixtures (DRAVEL_FIXTURE_DIR);
            const auto vst3 = installFolder (0).getChildFile ("Orvik.vst3/Contents/x86_64-win/Orvik.vst3");
            vst3.getParentDirectory().createDirectory();
            ASSERT_TRUE (fixtures.getChildFile ("orvik-1.3.9.0.dll").copyFileTo (vst3));

            installFolder (1).createDirectory();
            ASSERT_TRUE (fixtures.getChildFile ("orvik-1.4.0.0.dll").copyFileTo (installFolder (1).getChildFile ("Orvik.clap")));
        }

        static juce::Button* button (MainComponent& view, const juce::String& name)
        {
            for (auto* child : view.getChildren())
                if (child->getName() == name)
                    return dynamic_cast<juce::Button*> (child);

            ADD_FAILURE() << "no button " << name;
            return nullptr;
        }

        static void click (MainComponent& view, const juce::String& name)
        {
            view.buttonClicked (button (view, name));
        }

        static juce::Image render (MainComponent& view)
        {
            juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
            juce::Graphics g (image);
            view.paint (g);
            return image;
        }

        // A palette colour drawn at an alpha byte over the dark background.
        static juce::Colour over (juce::Colour colour, int alpha)
        {
            return darkBackground.overlaidWith (colour.withAlpha ((juce::uint8) alpha));
        }

        static ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
        {
            const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

            if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
                && close (actual.getBlue(), expected.getBlue()))
                return ::testing::AssertionSuccess();

            return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (false)
                                                 << " is not near " << expected.toDisplayString (false);
        }
    };
}

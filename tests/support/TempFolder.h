#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace dravel::test
{
    // A fresh folder under the build tree, named after the running test and
    // removed afterwards. Tests never write anywhere else.
    class TempFolder
    {
    public:
        TempFolder()
        {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const auto name = juce::String (info->test_suite_name()) + "-" + info->name();
            folder = juce::File (DRAVEL_TEST_BUILD_DIR).getChildFile ("test-tmp")
                         .getChildFile (name.replaceCharacters ("/", "_"));
            folder.deleteRecursively();
            folder.createDirectory();
        }

        ~TempFolder() { folder.deleteRecursively(); }

        const juce::File& get() const { return folder; }
        juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

    private:
        juce::File folder;
    };
}

/*
 * Pins program-wide constants: the exact opaque ARGB value of each palette colour, the order and
 * contents of the three name tables, and their empty answer for indices outside them. It also pins
 * the shape of the licence text: plain ASCII, no carriage returns or trailing newline, and
 * eighteen lines made of eleven paragraphs and seven single blank separators.
 */
#include <gtest/gtest.h>

#include "look_and_feel/Palette.h"
#include "main_view/EulaText.h"
#include "main_view/NameTables.h"

TEST (Palette, ColoursParseToTheirOpaqueValuesWhateverTheCaseOfTheirDigits)
{
    // Each colour must equal its listed ARGB word exactly. The separate alpha check reports a
    // translucent colour on a line of its own.
    const std::pair<juce::Colour, juce::uint32> expected[] = {
        { darkBackground, 0xFF111111 }, { iconInk, 0xFF171717 },      { brightText, 0xFFF5F5F5 },
        { mutedText, 0xFFAAA6A6 },      { accentGreen, 0xFF86CF7A },  { accentBlue, 0xFF0094D8 },
        { accentYellow, 0xFFD3C55F },   { accentOrange, 0xFFE08A2A }, { slateGrey, 0xFF393E44 },
        { deepBlack, 0xFF101316 },      { darkSlate, 0xFF21272C },
    };

    for (const auto& [colour, argb] : expected)
    {
        EXPECT_EQ (colour.getARGB(), argb);
        EXPECT_EQ (colour.getAlpha(), 0xFF);
    }
}

TEST (NameTables, HoldTheirEntriesInOrder)
{
    EXPECT_EQ (pageNames, juce::StringArray ({ "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES" }));
    EXPECT_EQ (formatNames, juce::StringArray ({ "VST3", "CLAP", "AAX", "AudioUnit V2", "AudioUnit V3" }));
    EXPECT_EQ (formatExtensions, juce::StringArray ({ ".vst3", ".clap", ".aaxplugin" }));
}

TEST (NameTables, ReadsOutsideATableGiveEmptyText)
{
    // One past the end and -1 for each table. juce::StringArray's operator[] returns an empty
    // string for any index out of range, so callers can index without a bounds check.
    const std::pair<const juce::StringArray*, int> outside[] = {
        { &pageNames, 6 }, { &pageNames, -1 }, { &formatNames, 5 }, { &formatNames, -1 },
        { &formatExtensions, 3 }, { &formatExtensions, -1 },
    };

    for (const auto& [table, index] : outside)
        EXPECT_TRUE ((*table)[index].isEmpty()) << index;
}

TEST (EulaText, IsElevenOneLineParagraphsOfPlainAscii)
{
    const auto text = eulaText.toStdString();

    // ASSERT stops at the first bad byte instead of flooding the log. The byte is printed as an
    // unsigned number.
    for (auto c : text)
        ASSERT_TRUE (c == '\n' || (c >= 0x20 && c < 0x7f)) << "unexpected byte " << (int) (unsigned char) c;

    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_NE (text.back(), '\n');

    juce::StringArray lines;
    // With no quote characters given, addTokens keeps the empty token between two newlines, so
    // each blank separator shows up as an empty entry counted below.
    lines.addTokens (eulaText, "\n", {});
    ASSERT_EQ (lines.size(), 18);

    int paragraphs = 0, separators = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (lines[i].isEmpty())
        {
            ++separators;
            // Only ever one empty line between two paragraphs.
            EXPECT_TRUE (i > 0 && i + 1 < lines.size() && lines[i - 1].isNotEmpty() && lines[i + 1].isNotEmpty()) << i;
        }
        else
        {
            ++paragraphs;
        }
    }

    // 11 paragraphs plus 7 separators make the 18 lines, so some paragraphs follow one another
    // with no blank line between.
    EXPECT_EQ (paragraphs, 11);
    EXPECT_EQ (separators, 7);
    EXPECT_EQ (lines[0], lines[0].toUpperCase()) << "the opening paragraph is in capitals";
    EXPECT_TRUE (eulaText.contains ("Morvane"));
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("Governing law"));
}

/*
 * Checks the changelog parser's two steps. parseMarkdown turns markdown lines into typed entries
 * and appends them to a list. splitEmphasisRuns and appendEmphasisRuns break an entry's text into
 * plain, bold and italic runs. Every result is turned into a vector of "kind|text" strings, so a
 * failed comparison prints the whole list. The expected run lists are shared by the split test and
 * the append test. For the append test, neighbouring runs of one style are merged, as an
 * AttributedString merges them.
 */
#include "panels/ChangelogParser.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using dravel::ChangelogParser;
using RunStyle = ChangelogParser::RunStyle;

namespace
{
// Test strings hold UTF-8 bytes. Reading them as UTF-8 keeps the non-ASCII cases intact.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

const char* typeName (EntryType type)
{
    switch (type)
    {
        case Heading1:  return "Heading1";
        case Heading2:  return "Heading2";
        case Heading3:  return "Heading3";
        case Paragraph: return "Paragraph";
        case Bullet:    return "Bullet";
        case Spacer:    return "Spacer";
    }

    // Reached only for a value outside the enumerators listed above.
    return "?";
}

const char* styleName (RunStyle style)
{
    switch (style)
    {
        case RunStyle::plain:  return "plain";
        case RunStyle::bold:   return "bold";
        case RunStyle::italic: return "italic";
    }

    return "?";
}

// Entries and runs are compared as "kind|text" strings so that a mismatch prints readably.
using Described = std::vector<std::string>;

// Joins a kind and a text with a bar, for example "Bullet|first".
std::string describe (const char* kind, const juce::String& text)
{
    return std::string (kind) + "|" + text.toStdString();
}

Described describe (const std::vector<ChangelogEntry>& entries)
{
    Described result;

    for (const auto& entry : entries)
        result.push_back (describe (typeName (entry.type), entry.text));

    return result;
}

// A named markdown input and the entries it must produce, in order.
struct ParseCase
{
    const char* name;
    const char* markdown;
    std::vector<std::pair<EntryType, const char*>> expected;
};

// Pinned rules: the first line is always dropped as a title. A run of blank lines gives one
// spacer, except next to the title. A final line break gives a trailing spacer. CR, LF and CRLF
// each end a line. A marker needs exactly one space after "#", "##", "###", "-" or "*" after
// leading white space is trimmed. Trailing white space is trimmed before the marker test, so "# "
// becomes the paragraph "#".
const std::vector<ParseCase> parseCases = {
    { "empty text", "", {} },
    { "blank lines only", "\n  \n\t\r\n \r", {} },
    { "title alone", "# Orvik release notes\r\n\r\n", {} },
    { "every marker in table order",
      "Title\n# One\n## Two\n### Three\n- dash\n* star\nplain words",
      { { Heading1, "One" }, { Heading2, "Two" }, { Heading3, "Three" },
        { Bullet, "dash" }, { Bullet, "star" }, { Paragraph, "plain words" } } },
    { "blanks around the title give no spacer, a run of blanks gives one",
      "\r\n  \r\n# Title\r\n\r\n\r\n## 1.4.0\r\n\r\n \r\n\t\r\n- first\r\n- second",
      { { Heading2, "1.4.0" }, { Spacer, "" }, { Bullet, "first" }, { Bullet, "second" } } },
    { "a final line break after the last bullet ends in a spacer",
      "# Title\n## 1.4.0\n- item\n",
      { { Heading2, "1.4.0" }, { Bullet, "item" }, { Spacer, "" } } },
    { "lone CR and LF-CR both break lines",
      "Title\rA\rB\n\rC",
      { { Paragraph, "A" }, { Paragraph, "B" }, { Spacer, "" }, { Paragraph, "C" } } },
    { "the first line is dropped even when it is a bullet",
      "- first\n- second",
      { { Bullet, "second" } } },
    { "indentation is trimmed before the marker test",
      "T\n    - indented\n\t## tabbed",
      { { Bullet, "indented" }, { Heading2, "tabbed" } } },
    { "near-markers stay whole paragraphs",
      "T\n-item\n#Title\n#### Deep\n1. First\n+ plus\n#\tTab\n*emphasis* first",
      { { Paragraph, "-item" }, { Paragraph, "#Title" }, { Paragraph, "#### Deep" },
        { Paragraph, "1. First" }, { Paragraph, "+ plus" }, { Paragraph, "#\tTab" },
        { Paragraph, "*emphasis* first" } } },
    { "a bare marker is trimmed to a one-character paragraph",
      "T\n# \n- \n* ",
      { { Paragraph, "#" }, { Paragraph, "-" }, { Paragraph, "*" } } },
    { "text after a marker is not trimmed again, trailing white space is",
      "T\n###  Two blanks \t\n-   spaced",
      { { Heading3, " Two blanks" }, { Bullet, "  spaced" } } },
    { "emphasis and other syntax stay in the text",
      "T\n* **bold** item\n- `code` [link](x) _u_",
      { { Bullet, "**bold** item" }, { Bullet, "`code` [link](x) _u_" } } },
    { "non-ASCII text is kept intact",
      u8"Notes\n## Ünïcode 🎛\n- café",
      { { Heading2, u8"Ünïcode 🎛" }, { Bullet, u8"café" } } },
};

// Entry text and the runs it must split into, in order.
struct RunCase
{
    const char* text;
    std::vector<std::pair<RunStyle, const char*>> expected;
};

// Unmatched or empty markers stay plain text. Markers nested inside an outer pair stay literal or
// split into runs of the outer style. Odd combinations such as "**a*" and "***x***" are pinned
// exactly as the parser splits them.
const std::vector<RunCase> runCases = {
    { "", {} },
    { "just words", { { RunStyle::plain, "just words" } } },
    { "**bold**", { { RunStyle::bold, "bold" } } },
    { "a **b** c", { { RunStyle::plain, "a " }, { RunStyle::bold, "b" }, { RunStyle::plain, " c" } } },
    { "*it*", { { RunStyle::italic, "it" } } },
    { "x *i* y **b** z", { { RunStyle::plain, "x " }, { RunStyle::italic, "i" }, { RunStyle::plain, " y " },
                           { RunStyle::bold, "b" }, { RunStyle::plain, " z" } } },
    { "**a *b* c**", { { RunStyle::bold, "a *b* c" } } },
    { "*a **b** c*", { { RunStyle::italic, "a " }, { RunStyle::italic, "b" }, { RunStyle::italic, " c" } } },
    { "**", { { RunStyle::plain, "**" } } },
    { "****", { { RunStyle::plain, "****" } } },
    { "a * b", { { RunStyle::plain, "a * b" } } },
    { "**open", { { RunStyle::plain, "**open" } } },
    { "**a*", { { RunStyle::plain, "*" }, { RunStyle::italic, "a" } } },
    { "***x***", { { RunStyle::bold, "*x" }, { RunStyle::plain, "*" } } },
    { "2*3*4", { { RunStyle::plain, "2" }, { RunStyle::italic, "3" }, { RunStyle::plain, "4" } } },
    { "**a****b**", { { RunStyle::bold, "a" }, { RunStyle::bold, "b" } } },
    { u8"é **x** é", { { RunStyle::plain, u8"é " }, { RunStyle::bold, "x" }, { RunStyle::plain, u8" é" } } },
    { u8"🎛*ü*🎛**ß**", { { RunStyle::plain, u8"🎛" }, { RunStyle::italic, u8"ü" }, { RunStyle::plain, u8"🎛" },
                          { RunStyle::bold, u8"ß" } } },
};

// With mergeSameStyle, "*a **b** c*" expects the single entry "italic|a b c", and "**a****b**"
// expects "bold|ab".
Described describeExpected (const std::vector<std::pair<RunStyle, const char*>>& runs, bool mergeSameStyle)
{
    Described result;
    // Its starting value is never compared, since nothing merges into an empty result.
    RunStyle lastStyle {};

    for (const auto& [style, text] : runs)
    {
        // An AttributedString joins neighbouring ranges that carry identical attributes.
        if (mergeSameStyle && ! result.empty() && style == lastStyle)
            result.back() += utf8 (text).toStdString();
        else
            result.push_back (describe (styleName (style), utf8 (text)));

        lastStyle = style;
    }

    return result;
}
} // namespace

TEST (ChangelogParser, ParsesLinesIntoEntries)
{
    for (const auto& c : parseCases)
    {
        SCOPED_TRACE (c.name);

        std::vector<ChangelogEntry> entries;
        // Parsed into an empty list, so every entry comes from this markdown.
        ChangelogParser::parseMarkdown (utf8 (c.markdown), entries);

        Described expected;
        for (const auto& [type, text] : c.expected)
            expected.push_back (describe (typeName (type), utf8 (text)));

        EXPECT_EQ (describe (entries), expected);
    }
}

TEST (ChangelogParser, AppendsToAnExistingListWithoutClearingIt)
{
    std::vector<ChangelogEntry> entries { { Paragraph, "kept" } };
    // The existing entry stays in front; the new markdown's title line is still dropped.
    ChangelogParser::parseMarkdown ("Title\n- added", entries);

    EXPECT_EQ (describe (entries), (Described { "Paragraph|kept", "Bullet|added" }));
}

TEST (ChangelogParser, SplitsEmphasisRuns)
{
    for (const auto& c : runCases)
    {
        SCOPED_TRACE (c.text);

        Described actual;
        for (const auto& run : ChangelogParser::splitEmphasisRuns (utf8 (c.text)))
            actual.push_back (describe (styleName (run.style), run.text));

        // Runs are compared exactly as split, so neighbouring runs of one style stay separate.
        EXPECT_EQ (actual, describeExpected (c.expected, false));
    }
}

TEST (ChangelogParser, AppendsRunsWithTheFontOfTheirStyle)
{
    // Three heights make the three fonts tell apart.
    const juce::Font plain (10.0f), bold (20.0f), italic (30.0f);
    const auto colour = juce::Colour (0xff86cf7a);

    // Fonts are told apart only by equality with the three fonts passed in; any other font is
    // reported as unknown.
    auto styleOf = [&] (const juce::Font& font)
    {
        if (font == plain)  return "plain";
        if (font == bold)   return "bold";
        if (font == italic) return "italic";
        return "unknown font";
    };

    for (const auto& c : runCases)
    {
        SCOPED_TRACE (c.text);

        juce::AttributedString target;
        ChangelogParser::appendEmphasisRuns (target, utf8 (c.text), plain, bold, italic, colour);

        Described actual;
        for (int i = 0; i < target.getNumAttributes(); ++i)
        {
            const auto& attribute = target.getAttribute (i);
            actual.push_back (describe (styleOf (attribute.font),
                                        target.getText().substring (attribute.range.getStart(),
                                                                    attribute.range.getEnd())));
            // Every appended run takes the colour passed in, whatever its style.
            EXPECT_EQ (attribute.colour, colour);
        }

        // Attribute ranges of one font and colour come back merged, so the expected runs are
        // merged the same way.
        EXPECT_EQ (actual, describeExpected (c.expected, true));
    }
}

TEST (ChangelogParser, AppendingRunsKeepsWhatTheTargetHeld)
{
    const juce::Font plain (10.0f), bold (20.0f), italic (30.0f), other (40.0f);

    juce::AttributedString target;
    target.append ("v1: ", other, juce::Colours::red);
    // The runs are appended after "v1: ", so their ranges start at index 4.
    ChangelogParser::appendEmphasisRuns (target, "a **b**", plain, bold, italic, juce::Colours::blue);

    EXPECT_EQ (target.getText(), "v1: a b");
    ASSERT_EQ (target.getNumAttributes(), 3);

    const auto& kept = target.getAttribute (0);
    // What the target already held keeps its range, font and colour.
    EXPECT_EQ (kept.range, juce::Range<int> (0, 4));
    EXPECT_EQ (kept.font, other);
    EXPECT_EQ (kept.colour, juce::Colours::red);

    // The new runs follow: "a " covers 4 to 6 in the plain font, and "b" covers 6 to 7 in the bold
    // font.
    EXPECT_EQ (target.getAttribute (1).range, juce::Range<int> (4, 6));
    EXPECT_EQ (target.getAttribute (1).font, plain);
    EXPECT_EQ (target.getAttribute (2).range, juce::Range<int> (6, 7));
    EXPECT_EQ (target.getAttribute (2).font, bold);
}

// Feeds arbitrary UTF-8 release notes through the parser and the emphasis splitter and
// checks the properties the release-notes panel relies on.

#include "panels/ChangelogParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

using dravel::ChangelogParser;
using RunStyle = ChangelogParser::RunStyle;

namespace
{
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "markdown_fuzzer: %s\n", what);
        std::abort();
    }
}

std::u32string codePoints (const juce::String& text)
{
    std::u32string result;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());

    return result;
}

struct ModelRun
{
    RunStyle style;
    std::u32string text;
};

// A second, deliberately plain reading of the emphasis rules over a UTF-32 string.
std::vector<ModelRun> modelRuns (const std::u32string& s)
{
    std::vector<ModelRun> runs;
    std::u32string plain;

    auto emit = [&] (RunStyle style, std::u32string text)
    {
        if (! plain.empty())
            runs.push_back ({ RunStyle::plain, std::move (plain) });

        plain.clear();
        runs.push_back ({ style, std::move (text) });
    };

    size_t i = 0;

    while (i < s.size())
    {
        if (s.compare (i, 2, U"**") == 0)
        {
            const auto close = s.find (U"**", i + 2);

            if (close != std::u32string::npos && close > i + 2)
            {
                emit (RunStyle::bold, s.substr (i + 2, close - i - 2));
                i = close + 2;
                continue;
            }
        }

        if (s[i] == U'*')
        {
            const auto close = s.find (U'*', i + 1);

            if (close != std::u32string::npos && close > i + 1)
            {
                emit (RunStyle::italic, s.substr (i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }

        plain.push_back (s[i++]);
    }

    if (! plain.empty())
        runs.push_back ({ RunStyle::plain, std::move (plain) });

    return runs;
}

void checkRuns (const juce::String& text)
{
    const auto source = codePoints (text);
    const auto runs = ChangelogParser::splitEmphasisRuns (text);

    std::u32string joined;
    bool lastWasPlain = false;

    for (const auto& run : runs)
    {
        const auto runText = codePoints (run.text);
        require (! runText.empty(), "empty run");
        require (! (lastWasPlain && run.style == RunStyle::plain), "two plain runs in a row");
        lastWasPlain = run.style == RunStyle::plain;
        joined += runText;
    }

    // Only stars may go missing, every other character survives in order, and each
    // matched pair drops an even number of stars.
    size_t j = 0;

    for (const auto c : source)
    {
        if (j < joined.size() && joined[j] == c)
            ++j;
        else
            require (c == U'*', "a character other than a star was dropped or moved");
    }

    require (j == joined.size(), "runs hold characters that are not in the text");
    require ((source.size() - joined.size()) % 2 == 0, "an odd number of stars was dropped");

    const auto expected = modelRuns (source);
    require (expected.size() == runs.size(), "run count differs from the model");

    for (size_t k = 0; k < runs.size(); ++k)
    {
        require (runs[k].style == expected[k].style, "run style differs from the model");
        require (codePoints (runs[k].text) == expected[k].text, "run text differs from the model");
    }
}

void checkEntries (const std::vector<ChangelogEntry>& entries)
{
    require (entries.empty() || entries.front().type != Spacer, "spacer first");

    for (size_t k = 0; k < entries.size(); ++k)
    {
        const auto& entry = entries[k];
        require (entry.type >= Heading1 && entry.type <= Spacer, "unknown entry type");

        if (entry.type == Spacer)
        {
            require (entry.text.isEmpty(), "spacer with text");
            require (k == 0 || entries[k - 1].type != Spacer, "two spacers in a row");
            continue;
        }

        const auto text = codePoints (entry.text);
        require (! text.empty(), "empty entry text");
        require (std::iswspace ((wint_t) text.back()) == 0, "entry text ends in white space");
        require (text.find_first_of (U"\r\n") == std::u32string::npos, "line break inside an entry");

        if (entry.type == Paragraph)
            require (std::iswspace ((wint_t) text.front()) == 0, "paragraph starts with white space");

        checkRuns (entry.text);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*> (data);

    // A juce::String holds neither NULs nor invalid UTF-8; the embedded notes are valid UTF-8.
    if (size > 0 && (std::memchr (bytes, 0, size) != nullptr
                     || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size)))
        return 0;

    const auto markdown = juce::String::fromUTF8 (bytes, (int) size);

    // JUCE takes overlong sequences (such as E0 8F 97) for valid UTF-8 but sizes
    // its copies of them by their shorter proper form, and overruns the copy. The
    // program's only text here is decoded from its own release notes, so only
    // UTF-8 in its one proper form is fed.
    if (juce::String (markdown.toUTF32()).toStdString() != std::string (bytes, size))
        return 0;

    std::vector<ChangelogEntry> entries;
    ChangelogParser::parseMarkdown (markdown, entries);
    checkEntries (entries);

    // The whole input as one text reaches stars and line breaks that no single entry holds.
    checkRuns (markdown);
    return 0;
}

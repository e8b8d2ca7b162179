#include "panels/ChangelogParser.h"

#if JUCE_MODULE_AVAILABLE_juce_graphics
 #include <juce_graphics/juce_graphics.h>
#endif

namespace dravel
{

namespace
{
struct LineMarker
{
    const char* prefix;
    int length;
    EntryType type;
};

// Tested in this order; the first marker that starts the line decides.
const LineMarker lineMarkers[] = {
    { "### ", 4, Heading3 },
    { "## ", 3, Heading2 },
    { "# ", 2, Heading1 },
    { "- ", 2, Bullet },
    { "* ", 2, Bullet },
};

ChangelogEntry classifyLine (const juce::String& line)
{
    for (const auto& marker : lineMarkers)
        if (line.startsWith (marker.prefix))
            return { marker.type, line.substring (marker.length) };

    return { Paragraph, line };
}

// Emphasis positions count characters, so the text is walked as code points rather
// than as its UTF-8 bytes. Runs are cut from the original bytes, so they hold exactly
// what the text held.
struct CodePoints
{
    explicit CodePoints (const juce::String& text)
    {
        const auto length = (size_t) text.length();
        chars.reserve (length);
        starts.reserve (length + 1);

        for (auto p = text.getCharPointer();;)
        {
            starts.push_back (p);

            if (p.isEmpty())
                break;

            chars.push_back (p.getAndAdvance());
        }
    }

    juce::juce_wchar operator[] (int index) const  { return chars[(size_t) index]; }
    int size() const                                { return (int) chars.size(); }

    juce::String slice (int start, int end) const
    {
        return juce::String (starts[(size_t) start], starts[(size_t) end]);
    }

    std::vector<juce::juce_wchar> chars;
    std::vector<juce::String::CharPointerType> starts;  // one more than chars: the end
};

int findDoubleStar (const CodePoints& chars, int from)
{
    for (int k = from; k + 1 < chars.size(); ++k)
        if (chars[k] == '*' && chars[k + 1] == '*')
            return k;

    return -1;
}

int findStar (const CodePoints& chars, int from)
{
    for (int k = from; k < chars.size(); ++k)
        if (chars[k] == '*')
            return k;

    return -1;
}
} // namespace

void ChangelogParser::parseMarkdown (const juce::String& markdown, std::vector<ChangelogEntry>& entries)
{
    juce::StringArray lines;
    lines.addLines (markdown);

    bool titleSeen = false;

    for (const auto& rawLine : lines)
    {
        // Both of JUCE's trims classify white space with iswspace.
        const auto line = rawLine.trimEnd().trimStart();

        if (line.isEmpty())
        {
            // Blank lines before the first entry, or right after another blank, add nothing.
            if (titleSeen && ! entries.empty() && entries.back().type != Spacer)
                entries.push_back ({ Spacer, {} });

            continue;
        }

        if (! titleSeen)
        {
            // The panel draws a title of its own, so the document's first line is dropped.
            titleSeen = true;
            continue;
        }

        entries.push_back (classifyLine (line));
    }
}

std::vector<ChangelogParser::EmphasisRun> ChangelogParser::splitEmphasisRuns (const juce::String& text)
{
    const CodePoints chars (text);
    const int n = chars.size();

    std::vector<EmphasisRun> runs;
    int i = 0;
    int pendingStart = 0;  // plain characters collected so far are [pendingStart, i)

    auto flushAndAddStyledRun = [&] (RunStyle style, int start, int end)
    {
        if (i > pendingStart)
            runs.push_back ({ RunStyle::plain, chars.slice (pendingStart, i) });

        runs.push_back ({ style, chars.slice (start, end) });
    };

    while (i < n)
    {
        if (i + 1 < n && chars[i] == '*' && chars[i + 1] == '*')
        {
            const int close = findDoubleStar (chars, i + 2);

            if (close > i + 2)
            {
                flushAndAddStyledRun (RunStyle::bold, i + 2, close);
                i = pendingStart = close + 2;
                continue;
            }
        }

        if (chars[i] == '*')
        {
            const int close = findStar (chars, i + 1);

            if (close > i + 1)
            {
                flushAndAddStyledRun (RunStyle::italic, i + 1, close);
                i = pendingStart = close + 1;
                continue;
            }
        }

        ++i;
    }

    if (n > pendingStart)
        runs.push_back ({ RunStyle::plain, chars.slice (pendingStart, n) });

    return runs;
}

// Builds that link juce_core alone (the fuzzers) have no fonts and need only the runs.
#if JUCE_MODULE_AVAILABLE_juce_graphics
void ChangelogParser::appendEmphasisRuns (juce::AttributedString& target,
                                          const juce::String& text,
                                          const juce::Font& plain,
                                          const juce::Font& bold,
                                          const juce::Font& italic,
                                          juce::Colour colour)
{
    for (const auto& run : splitEmphasisRuns (text))
    {
        const auto& font = run.style == RunStyle::bold     ? bold
                           : run.style == RunStyle::italic ? italic
                                                           : plain;
        target.append (run.text, font, colour);
    }
}
#endif

} // namespace dravel

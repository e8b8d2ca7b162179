#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Only the run-appending helper needs the graphics module; declaring these here
// keeps the parser itself usable from code that links juce_core alone.
namespace juce
{
class AttributedString;
class Colour;
class Font;
}

enum EntryType : int32_t
{
    Heading1 = 0,
    Heading2,
    Heading3,
    Paragraph,
    Bullet,
    Spacer
};

struct ChangelogEntry
{
    EntryType type;
    juce::String text;  // marker removed, emphasis stars still in place; empty for a Spacer
};

namespace dravel
{

/** Reads the small Markdown subset of the embedded release notes: three heading
    levels, "- " and "* " bullets, paragraphs, blank-line spacing, **bold** and *italic*.
*/
class ChangelogParser
{
public:
    enum class RunStyle
    {
        plain,
        bold,
        italic
    };

    struct EmphasisRun
    {
        RunStyle style;
        juce::String text;
    };

    /** Appends the entries of the given release notes to the list; the list is not cleared.
        The first non-blank line is the document's title and is dropped.
    */
    static void parseMarkdown (const juce::String& markdown, std::vector<ChangelogEntry>& entries);

    /** Cuts an entry's text into plain, bold and italic runs. The stars of each matched
        pair are dropped; any other star stays as an ordinary character. Styled runs are
        never empty and never nest; consecutive plain characters form one run.
    */
    static std::vector<EmphasisRun> splitEmphasisRuns (const juce::String& text);

    /** Appends the runs of splitEmphasisRuns to the target, each in the font of its
        style and in the given colour.
    */
    static void appendEmphasisRuns (juce::AttributedString& target,
                                    const juce::String& text,
                                    const juce::Font& plain,
                                    const juce::Font& bold,
                                    const juce::Font& italic,
                                    juce::Colour colour);
};

} // namespace dravel

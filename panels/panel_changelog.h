#pragma once

#include "panels/ChangelogParser.h"
#include "panels/PanelFrame.h"

#include <vector>

// The release notes over the whole main view: the parsed entries in a
// vertically scrolling view below the frame's title.
//
// The panel is laid out once, when it first gets its bounds; the fields are
// public so that the tests can read what that layout produced.
class panel_changelog : public dravel::PanelFrame
{
public:
    // One entry as placed by the last layout. The text is kept rather than its
    // TextLayout: painting lays it out again in the same width.
    struct LaidOutEntry
    {
        EntryType type;
        juce::AttributedString text;    // empty for a Spacer
        float y;
        float height;
        float indent;
    };

    // Draws the laid-out entries; it has no background of its own, so the
    // panel's shows through.
    class ChangelogContent : public juce::Component
    {
    public:
        explicit ChangelogContent (const std::vector<ChangelogEntry>* entriesToShow);
        ~ChangelogContent() override;

        void paint (juce::Graphics&) override;

        /** Places every entry for a content of the given width and sets the
            content's height to hold them all.
        */
        void layoutEntries (int width, float unit);

        /** Where a laid-out entry's text is drawn: the width it was measured in,
            one unit taller than its measured height.
        */
        juce::Rectangle<float> textArea (const LaidOutEntry&) const;

        /** Where a bullet's glyph is drawn, left of its text. */
        juce::Rectangle<int> bulletGlyphArea (const LaidOutEntry&) const;

        const std::vector<ChangelogEntry>* entries;
        std::vector<LaidOutEntry> laidOut;
        int layoutWidth = 0;
        float layoutUnit = 9.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChangelogContent)
    };

    panel_changelog (const juce::String& markdown, const juce::String& productNameToShow);
    ~panel_changelog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    void parseMarkdown (const juce::String& markdown);

    juce::String productName;
    std::vector<ChangelogEntry> entries;
    std::unique_ptr<ChangelogContent> content;
    // Declared after the content: it lets go of the content before the
    // content is deleted.
    std::unique_ptr<juce::Viewport> viewport;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_changelog)
};

/*
 * Shows the parsed release notes in a vertically scrolling view. The panel owns the entry list,
 * and its content component reads it only through a pointer, so the list must outlive that
 * component. Each resize places the viewport and then lays out every entry as an AttributedString
 * measured at the viewport's width, recording its top, height and indent. Paint draws only those
 * recorded entries, adding a bullet glyph before bullets, so layoutEntries must run before the
 * first paint.
 */
#include "panels/panel_changelog.h"

#include "look_and_feel/Palette.h"

namespace
{
    // How one kind of entry is set, in layout units.
    struct EntryStyle
    {
        float fontHeight;
        int plainFlags;
        int boldFlags;
        int italicFlags;
        const juce::Colour* colour;
        // Both spaces are added around the measured text height; indent moves the text right,
        // leaving room for the bullet glyph.
        float spaceBefore;
        float spaceAfter;
        float indent;
    };

    // Headings are bold throughout, so their bold markers only drop the stars;
    // their italic runs are bold as well.
    EntryStyle styleFor (EntryType type)
    {
        constexpr int plain = juce::Font::plain;
        constexpr int bold = juce::Font::bold;
        constexpr int italic = juce::Font::italic;

        switch (type)
        {
            case Heading1:  return { 5.0f, bold, bold, bold | italic, &brightText, 1.5f, 0.6f, 0.0f };
            case Heading2:  return { 4.0f, bold, bold, bold | italic, &brightText, 1.0f, 0.5f, 0.0f };
            case Heading3:  return { 3.5f, bold, bold, bold | italic, &brightText, 0.8f, 0.4f, 0.0f };
            case Bullet:    return { 3.0f, plain, bold, italic, &mutedText, 0.0f, 0.3f, 4.0f };
            case Paragraph:
            default:        return { 3.0f, plain, bold, italic, &mutedText, 0.0f, 0.3f, 0.0f };
        }
    }

    // The height of a Spacer entry, in layout units.
    constexpr float spacerHeight = 1.5f;
    // The Unicode bullet character.
    constexpr juce::juce_wchar bulletGlyph = 0x2022;
}

//==============================================================================
panel_changelog::ChangelogContent::ChangelogContent (const std::vector<ChangelogEntry>* entriesToShow)
    : entries (entriesToShow)
{
}

panel_changelog::ChangelogContent::~ChangelogContent() = default;

void panel_changelog::ChangelogContent::layoutEntries (int width, float unit)
{
    layoutWidth = width;
    layoutUnit = unit;
    // Clearing first makes a repeated layout replace the earlier one rather than add to it.
    laidOut.clear();

    const auto u = unit;
    // Entries start one unit below the top edge.
    auto y = u;

    for (const auto& entry : *entries)
    {
        if (entry.type == Spacer)
        {
            // At u = 9 a spacer takes 13.5 pixels.
            laidOut.push_back ({ Spacer, {}, y, spacerHeight * u, 0.0f });
            y = y + spacerHeight * u;
            continue;
        }

        const auto style = styleFor (entry.type);
        const auto fontHeight = style.fontHeight * u;
        const auto indent = style.indent * u;

        juce::AttributedString text;
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        dravel::ChangelogParser::appendEmphasisRuns (text, entry.text,
                                                     juce::Font (fontHeight, style.plainFlags),
                                                     juce::Font (fontHeight, style.boldFlags),
                                                     juce::Font (fontHeight, style.italicFlags),
                                                     *style.colour);

        juce::TextLayout measure;
        // The same width that textArea gives for drawing, so the measured wrap matches the drawn
        // one; for example width 828, bullet indent 36 and u = 9 give 783.
        measure.createLayout (text, (float) layoutWidth - indent - u);
        const auto height = measure.getHeight();

        y = y + style.spaceBefore * u;
        laidOut.push_back ({ entry.type, std::move (text), y, height, indent });
        y = y + height + style.spaceAfter * u;
    }

    // One more unit of margin below the last entry, rounded to whole pixels.
    setSize (width, juce::roundToInt (y + u));
}

juce::Rectangle<float> panel_changelog::ChangelogContent::textArea (const LaidOutEntry& entry) const
{
    const auto u = layoutUnit;
    // The area is one unit taller than the measured height.
    return { entry.indent, entry.y, (float) layoutWidth - entry.indent - u, entry.height + u };
}

juce::Rectangle<int> panel_changelog::ChangelogContent::bulletGlyphArea (const LaidOutEntry& entry) const
{
    const auto u = layoutUnit;
    // The glyph sits half a unit from the left, inside the four-unit indent of the bullet style.
    return { juce::roundToInt (0.5f * u), juce::roundToInt (entry.y),
             juce::roundToInt (3.0f * u), juce::roundToInt (3.5f * u) };
}

void panel_changelog::ChangelogContent::paint (juce::Graphics& g)
{
    const auto u = layoutUnit;

    for (const auto& entry : laidOut)
    {
        if (entry.type == Spacer)
            continue;

        if (entry.type == Bullet)
        {
            g.setColour (mutedText);
            g.setFont (juce::Font (3.0f * u, juce::Font::bold));
            g.drawText (juce::String::charToString (bulletGlyph), bulletGlyphArea (entry),
                        juce::Justification::topLeft, false);
        }

        entry.text.draw (g, textArea (entry));
    }
}

//==============================================================================
panel_changelog::panel_changelog (const juce::String& markdown, const juce::String& productNameToShow)
    : productName (productNameToShow)
{
    parseMarkdown (markdown);

    // entries is filled just above, and content only reads it through this pointer.
    content = std::make_unique<ChangelogContent> (&entries);

    viewport = std::make_unique<juce::Viewport>();
    addAndMakeVisible (*viewport);
    // false: the viewport does not delete the content; the panel's unique_ptr owns it.
    viewport->setViewedComponent (content.get(), false);
    // Entries wrap to the view's width, so only the height can outgrow it.
    viewport->setScrollBarsShown (true, false);

    createCloseButton();
}

panel_changelog::~panel_changelog() = default;

void panel_changelog::parseMarkdown (const juce::String& markdown)
{
    dravel::ChangelogParser::parseMarkdown (markdown, entries);
}

void panel_changelog::paint (juce::Graphics& g)
{
    paintFrame (g, "CHANGELOG - " + productName.toUpperCase());
}

void panel_changelog::resized()
{
    const auto u = layoutUnit;
    // At u = 9 this gives bounds (36, 108, 828, 720).
    viewport->setBounds (juce::roundToInt (4.0f * u), juce::roundToInt (12.0f * u),
                         juce::roundToInt (92.0f * u), juce::roundToInt (80.0f * u));

    // On the panel's one layout the content has no height yet, so no scroll bar
    // has taken room from this width.
    content->layoutEntries (viewport->getMaximumVisibleWidth(), layoutUnit);

    placeCloseButton();
}

void panel_changelog::buttonClicked (juce::Button*)
{
    // "X" is the only button.
    closePanel();
}

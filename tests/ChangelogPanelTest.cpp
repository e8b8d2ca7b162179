/*
 * Checks how the changelog panel parses, lays out and paints release notes at the main view's
 * starting size of 600 by 600 pixels, where one layout unit is 6 pixels. Each test builds a
 * panel_changelog from markdown and a product name, then calls openAtStartingSize, which lays out
 * the panel's content. The tests then compare entry positions, text attributes and painted pixels
 * against values worked out from the unit. The fixture installs the installer's own look-and-feel,
 * so text heights match the program's typeface.
 */
#include "look_and_feel/CustomLookAndFeel.h"
#include "look_and_feel/Palette.h"
#include "panels/panel_changelog.h"
#include "tests/support/PanelTesting.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using Content = panel_changelog::ChangelogContent;

namespace
{
    // Expected geometry below is made of multiples of it, such as 24 = 4u and 552 = 600 − 8u.
    constexpr float u = 6.0f;   // the unit of a 600-pixel-wide main view

    // What the main view does when it opens the panel at its starting size.
    void openAtStartingSize (panel_changelog& panel)
    {
        // The unit is set before the bounds. The construction test shows nothing is laid out until
        // the panel is sized, so the resize must already see the unit.
        panel.layoutUnit = u;
        panel.setBounds (0, 0, 600, 600);
    }

    // Space in pixels that an entry kind takes above and below itself.
    struct Spacing
    {
        float before, after;
    };

    // For example, a Heading2 is preceded by 1u = 6 px and followed by 0.5u = 3 px. Spacers get
    // zero here because the walk below treats them as a fixed 1.5u band.
    Spacing spacingOf (EntryType type)
    {
        switch (type)
        {
            case Heading1: return { 1.5f * u, 0.6f * u };
            case Heading2: return { 1.0f * u, 0.5f * u };
            case Heading3: return { 0.8f * u, 0.4f * u };
            case Paragraph:
            case Bullet:   return { 0.0f, 0.3f * u };
            case Spacer:
            default:       return { 0.0f, 0.0f };
        }
    }

    // Walks the laid-out entries from the top margin, expecting each one to start
    // where the one above it and the spacing of both put it, and the content to
    // end one unit below the last.
    void expectStackedBySpacing (const Content& content)
    {
        // The first entry is measured from a top margin of one unit.
        float y = u;

        for (size_t i = 0; i < content.laidOut.size(); ++i)
        {
            const auto& entry = content.laidOut[i];
            SCOPED_TRACE ("entry " + std::to_string (i));

            // A spacer takes no extra spacing of its own, only its 1.5u = 9 px band.
            if (entry.type == Spacer)
            {
                EXPECT_FLOAT_EQ (entry.y, y);
                EXPECT_FLOAT_EQ (entry.height, 1.5f * u);
                y += 1.5f * u;
                continue;
            }

            EXPECT_GT (entry.height, 0.0f);
            // Trace for "## v1.4" first: y goes from 6 to 6 + 6 = 12, which is where the heading
            // must start.
            y += spacingOf (entry.type).before;
            EXPECT_FLOAT_EQ (entry.y, y);
            // The next entry then starts below this one's height plus its after-spacing, for
            // example 12 + h + 3 after a Heading2.
            y += entry.height + spacingOf (entry.type).after;
        }

        // Content height is the rounded bottom of the last entry plus a bottom margin of one unit.
        // With no entries this gives 2u = 12.
        EXPECT_EQ (content.getHeight(), juce::roundToInt (y + u));
    }

    // Styled as the panel styles a plain paragraph: a 3u font in the muted colour, top-left,
    // wrapped by word. Its layout therefore predicts the panel's line breaks.
    juce::AttributedString plainText (const juce::String& text)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (text, juce::Font (3.0f * u), mutedText);
        return s;
    }

    juce::TextLayout layoutOf (const juce::String& text, float width)
    {
        juce::TextLayout layout;
        layout.createLayout (plainText (text), width);
        return layout;
    }

    // A text of 3u plain type that fills one line at the wider width but needs two
    // at the narrower one, found by growing its first word a narrow letter at a
    // time until the line ends between the two widths.
    juce::String textThatWrapsBetween (float narrower, float wider)
    {
        // The sentence after the growing word stays fixed. Only the leading run of "i" letters
        // shifts where the first line breaks.
        const juce::String rest ("Tempo sync now follows host tempo changes");

        // Each extra "i" moves the break by a small amount. This lets a width difference of one
        // unit (6 px) be caught between two lengths.
        for (int length = 1; length < 300; ++length)
        {
            const auto text = juce::String::repeatedString ("i", length) + " " + rest;

            if (layoutOf (text, narrower).getNumLines() != layoutOf (text, wider).getNumLines())
                return text;
        }

        // An empty string means no length under 300 split the widths. Callers assert on that
        // before using the text.
        return {};
    }

    // Counts a pixel as ink only when its alpha is above 0x20. This ignores faint antialiasing
    // that spills from neighbouring drawing.
    bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Clipped to the image first, so a rectangle reaching past the edge only tests pixels that
        // exist.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x20)
                    return true;

        return false;
    }

    // Returns the first attribute whose range holds the character index, or null when no attribute
    // covers it.
    const juce::AttributedString::Attribute* attributeAt (const juce::AttributedString& text, int index)
    {
        for (int i = 0; i < text.getNumAttributes(); ++i)
            if (text.getAttribute (i).range.contains (index))
                return &text.getAttribute (i);

        return nullptr;
    }

    // Paints the content component alone onto a transparent image of its full size. Viewport
    // clipping and scroll position play no part.
    juce::Image paintOfContent (Content& content)
    {
        juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
        juce::Graphics g (image);
        content.paint (g);
        return image;
    }

    // The release notes embedded in the binary, as the installer ships them.
    juce::String carriedReleaseNotes()
    {
        return juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
    }
}

// Text heights depend on the typeface, so the installer's own is installed as
// the program does it.
class ChangelogPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Typefaces resolved under another look-and-feel are cached by JUCE.
        juce::Typeface::clearTypefaceCache();
        // Installed as default after the cache is cleared, so the tests' fonts resolve through
        // this look-and-feel.
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    }

    void TearDown() override
    {
        // The default is reset before the lookAndFeel member is destroyed after TearDown, so
        // Desktop never points at a dead object.
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    CustomLookAndFeel lookAndFeel;
};

TEST_F (ChangelogPanelTest, ConstructionParsesTheNotesIntoAVerticallyScrollingViewAndLaysNothingOut)
{
    // Trace: the first line "# Orvik" is dropped as a title, and the blank after it gives no
    // spacer. Then come Heading2 "v1.1", a spacer, the bullet, and a spacer from the final line
    // break, for 4 entries.
    panel_changelog panel ("# Orvik\r\n\r\n## v1.1\r\n\r\n- Added **AAX**\r\n", "Orvik");

    ASSERT_EQ (panel.entries.size(), 4u);
    EXPECT_EQ (panel.entries[0].type, Heading2);
    EXPECT_EQ (panel.entries[2].type, Bullet);
    // Bullet text keeps its emphasis markers; they are split into styled runs only when the
    // entries are laid out.
    EXPECT_EQ (panel.entries[2].text, "Added **AAX**");
    EXPECT_EQ (panel.productName, "Orvik");

    // Two children only: the viewport first and then the close button, which is named "X".
    ASSERT_EQ (panel.getNumChildComponents(), 2);
    EXPECT_EQ (panel.getChildComponent (0), panel.viewport.get());
    EXPECT_EQ (panel.getChildComponent (1)->getName(), "X");

    EXPECT_EQ (panel.viewport->getViewedComponent(), panel.content.get());
    EXPECT_TRUE (panel.viewport->isVerticalScrollBarShown());
    EXPECT_FALSE (panel.viewport->isHorizontalScrollBarShown());
    // The content reads the panel's own entry list through a pointer, so both see the same vector.
    EXPECT_EQ (panel.content->entries, &panel.entries);

    // Until the panel is sized, nothing is measured, the layout width is zero and the content has
    // no height.
    EXPECT_TRUE (panel.content->laidOut.empty());
    EXPECT_EQ (panel.content->layoutWidth, 0);
    EXPECT_EQ (panel.content->getHeight(), 0);
}

TEST_F (ChangelogPanelTest, TextsAreMeasuredAndDrawnInTheViewWidthLessTheirIndentAndAUnit)
{
    // Each text breaks differently one unit wider, so a layout or a drawing in
    // the wrong width shows in the number of lines.
    const auto paragraph = textThatWrapsBetween (546.0f, 552.0f);
    // Bullets are 24 px narrower, so their text is picked to change line count between 522 and 528
    // instead.
    const auto bullet = textThatWrapsBetween (522.0f, 528.0f);
    ASSERT_TRUE (paragraph.isNotEmpty());
    ASSERT_TRUE (bullet.isNotEmpty());

    panel_changelog panel ("Notes\n" + paragraph + "\n- " + bullet, "Orvik");
    openAtStartingSize (panel);

    // At 600 × 600 the viewport sits 4u in from each side and 12u from the top, and leaves 8u
    // below: 600 − 72 − 48 = 480 high.
    EXPECT_EQ (panel.viewport->getBounds(), juce::Rectangle<int> (24, 72, 552, 480));
    const auto& content = *panel.content;
    // The content is laid out at the full viewport width. The vertical scroll bar is not
    // subtracted from it.
    EXPECT_EQ (content.layoutWidth, 552);
    EXPECT_EQ (content.getWidth(), 552);
    ASSERT_EQ (content.laidOut.size(), 2u);

    // Text widths are the view width less the indent and one unit: 546 = 552 − 6, and 522 = 552 −
    // 24 − 6 for a bullet indented 4u.
    const struct { const char* kind; const juce::String& text; float x, width; } cases[] = {
        { "paragraph", paragraph, 0.0f, 546.0f },
        { "bullet", bullet, 24.0f, 522.0f },
    };

    const auto image = paintOfContent (*panel.content);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.kind);
        const auto& entry = content.laidOut[i];
        const auto layout = layoutOf (c.text, c.width);

        EXPECT_FLOAT_EQ (entry.indent, c.x);
        EXPECT_FLOAT_EQ (entry.height, layout.getHeight());
        // The text area is one unit taller than the measured text.
        EXPECT_EQ (content.textArea (entry),
                   juce::Rectangle<float> (c.x, entry.y, c.width, entry.height + u));

        // The last line as measured holds ink: drawn wider, the text would end a line higher.
        const auto lines = layout.getNumLines();
        // Assumes every line of the 3u plain text has the same height.
        const auto lineHeight = entry.height / (float) lines;
        // Trimmed one pixel at the top and one at the bottom, so ink from the line above does not
        // count for this one.
        const auto lastLine = juce::Rectangle<float> (c.x, entry.y + lineHeight * (float) (lines - 1) + 1.0f,
                                                      c.width, lineHeight - 2.0f).toNearestInt();
        EXPECT_TRUE (hasInk (image, lastLine)) << lines << " lines";
    }
}

TEST_F (ChangelogPanelTest, EntriesStartBelowTheTopMarginAndFollowEachOtherByTheSpacingOfTheirKind)
{
    // Traced first positions: the top margin u, plus 1u before a Heading2 (12), nothing before a
    // paragraph or bullet (6), or 1.5u before a Heading1 (15).
    const struct { const char* markdown; float firstY; } cases[] = {
        { "Notes\n## v1.4\n- one", 2.0f * u },
        { "Notes\nPlain words", u },
        { "Notes\n# Big\n## Mid\n### Small\nWords\n- one\n\n\n- two\nWords\n", 2.5f * u },
        { "Notes\n- last\n", u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markdown);
        panel_changelog panel (c.markdown, "Orvik");
        openAtStartingSize (panel);

        ASSERT_FALSE (panel.content->laidOut.empty());
        ASSERT_EQ (panel.content->laidOut.size(), panel.entries.size());
        EXPECT_FLOAT_EQ (panel.content->laidOut.front().y, c.firstY);
        expectStackedBySpacing (*panel.content);

        // A spacer is 1.5 units between its neighbours, even as the last entry.
        for (size_t i = 1; i < panel.content->laidOut.size(); ++i)
        {
            // Only spacers are checked here; the first entry is skipped since a spacer needs a
            // neighbour above.
            const auto& spacer = panel.content->laidOut[i];

            if (spacer.type != Spacer)
                continue;

            const auto& above = panel.content->laidOut[i - 1];
            // In the cases, spacers follow bullets, which end with 0.3u = 1.8 px of after-spacing.
            EXPECT_FLOAT_EQ (spacer.y, above.y + above.height + 0.3f * u);

            if (i + 1 < panel.content->laidOut.size())
            {
                // 9 px is the spacer's 1.5u band.
                EXPECT_FLOAT_EQ (panel.content->laidOut[i + 1].y, spacer.y + 9.0f);
            }
            else
            {
                // A trailing spacer still counts toward the content height: its bottom plus the
                // one-unit bottom margin.
                EXPECT_EQ (panel.content->getHeight(), juce::roundToInt (spacer.y + 9.0f + u));
            }
        }
    }
}

TEST_F (ChangelogPanelTest, RunsTakeTheFontsAndColourOfTheirEntrysKind)
{
    panel_changelog panel ("Notes\n"
                           "# x **b** *i*\n"
                           "## x **b** *i*\n"
                           "### x **b** *i*\n"
                           "x **b** *i*\n"
                           "- x **b** *i*",
                           "Orvik");
    openAtStartingSize (panel);

    // Headings are bold in every run; their italic runs are bold italic.
    const struct { EntryType type; float height; bool allBold; juce::Colour colour; } cases[] = {
        { Heading1, 30.0f, true, brightText },
        { Heading2, 24.0f, true, brightText },
        { Heading3, 21.0f, true, brightText },
        { Paragraph, 18.0f, false, mutedText },
        { Bullet, 18.0f, false, mutedText },
    };

    ASSERT_EQ (panel.content->laidOut.size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto& text = panel.content->laidOut[i].text;
        SCOPED_TRACE ("entry " + std::to_string (i));

        EXPECT_EQ (panel.content->laidOut[i].type, c.type);
        // The emphasis markers are gone from the laid-out text, leaving the five characters "x b
        // i".
        EXPECT_EQ (text.getText(), "x b i");
        EXPECT_EQ (text.getJustification(), juce::Justification::topLeft);
        EXPECT_EQ (text.getWordWrap(), juce::AttributedString::byWord);

        // Characters of each run (runs in one font may share an attribute).
        const struct { int index; bool bold, italic; } runs[] = {
            { 0, c.allBold, false },    // plain "x "
            { 2, true, false },         // bold "b"
            { 3, c.allBold, false },    // plain " "
            { 4, c.allBold, true },     // italic "i"
        };

        for (const auto& run : runs)
        {
            const auto* attribute = attributeAt (text, run.index);
            ASSERT_NE (attribute, nullptr) << "character " << run.index;
            EXPECT_FLOAT_EQ (attribute->font.getHeight(), c.height) << "character " << run.index;
            EXPECT_EQ (attribute->font.isBold(), run.bold) << "character " << run.index;
            EXPECT_EQ (attribute->font.isItalic(), run.italic) << "character " << run.index;
            EXPECT_EQ (attribute->colour, c.colour) << "character " << run.index;
        }
    }
}

TEST_F (ChangelogPanelTest, CarriedNotesOutgrowTheViewAndShowOnlyTheVerticalBar)
{
    panel_changelog panel (carriedReleaseNotes(), "Orvik");
    openAtStartingSize (panel);
    const auto& content = *panel.content;

    // More than 20 entries; the carried notes start with a version heading once their title line
    // is dropped.
    ASSERT_GT (content.laidOut.size(), 20u);
    EXPECT_EQ (content.laidOut.front().type, Heading2);
    expectStackedBySpacing (content);

    // 480 is the viewport's height, so the notes have to scroll.
    ASSERT_GT (content.getHeight(), 480);
    EXPECT_TRUE (panel.viewport->getVerticalScrollBar().isVisible());
    EXPECT_FALSE (panel.viewport->getHorizontalScrollBar().isVisible());

    // The bar takes its room from the view; the content keeps the width it was laid out in.
    EXPECT_LT (panel.viewport->getMaximumVisibleWidth(), 552);
    EXPECT_EQ (content.getWidth(), 552);
    EXPECT_EQ (content.layoutWidth, 552);
}

TEST_F (ChangelogPanelTest, NotesThatFitTheViewShowNoScrollBar)
{
    // A height of −1 skips the exact-height check. The other cases have no entries and keep only
    // the 2u of top and bottom margin.
    const struct { const char* markdown; int contentHeight; } cases[] = {
        { "Notes\n- one\n- two", -1 },  // height as laid out
        { "", 12 },                     // nothing but the two margins
        { "# Orvik\r\n", 12 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.markdown);
        panel_changelog panel (c.markdown, "Orvik");
        openAtStartingSize (panel);

        EXPECT_LT (panel.content->getHeight(), 480);
        if (c.contentHeight >= 0)
        {
            // Height check runs only for the cases that give one.
            EXPECT_EQ (panel.content->getHeight(), c.contentHeight);
        }

        EXPECT_EQ (panel.content->getWidth(), 552);
        EXPECT_FALSE (panel.viewport->getVerticalScrollBar().isVisible());
        EXPECT_FALSE (panel.viewport->getHorizontalScrollBar().isVisible());
        // With no bar shown, the full 552 px stays visible.
        EXPECT_EQ (panel.viewport->getMaximumVisibleWidth(), 552);

        if (panel.content->laidOut.empty())
        {
            // An empty layout paints nothing within the margins.
            EXPECT_FALSE (hasInk (paintOfContent (*panel.content), { 0, 0, 552, 12 }));
        }
    }
}

TEST_F (ChangelogPanelTest, BulletsDrawTheirGlyphLeftOfTheTextAndSpacersDrawNothing)
{
    panel_changelog panel ("Notes\n- first\n\n- second", "Orvik");
    openAtStartingSize (panel);
    const auto& laidOut = panel.content->laidOut;
    // Three entries: a bullet, the spacer from the blank line, and a bullet.
    ASSERT_EQ (laidOut.size(), 3u);
    ASSERT_EQ (laidOut[1].type, Spacer);

    const auto image = paintOfContent (*panel.content);

    for (size_t i : { size_t (0), size_t (2) })
    {
        const auto& bullet = laidOut[i];
        SCOPED_TRACE ("entry " + std::to_string (i));
        const auto top = juce::roundToInt (bullet.y);
        // The glyph box starts 0.5u in, is 3u wide and 3.5u tall, and leaves 0.5u before the text
        // begins at 4u = 24.
        const juce::Rectangle<int> glyph (3, top, 18, 21);
        EXPECT_EQ (panel.content->bulletGlyphArea (bullet), glyph);

        EXPECT_TRUE (hasInk (image, glyph));
        // The bands on either side of the glyph box stay empty, so the glyph is drawn only inside
        // it.
        EXPECT_FALSE (hasInk (image, { 0, top, 3, 21 }));
        EXPECT_FALSE (hasInk (image, { 21, top, 3, 21 }));
        // Ink from 24 px on is the bullet's text.
        EXPECT_TRUE (hasInk (image, { 24, top, 100, 21 }));

        // The glyph's solid middle is in the muted text colour.
        int strongest = 0;
        juce::Colour strongestColour;

        for (int y = glyph.getY(); y < glyph.getBottom(); ++y)
        {
            for (int x = glyph.getX(); x < glyph.getRight(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel.getAlpha() > strongest)
                {
                    strongest = pixel.getAlpha();
                    strongestColour = pixel;
                }
            }
        }

        // A tolerance of 2 per channel allows for rounding in the rendered colour.
        EXPECT_LE (dravel::test::channelDistance (strongestColour, mutedText), 2);
    }

    // The spacer's band, between the first bullet's area and the second bullet.
    const auto& spacer = laidOut[1];
    // The band is trimmed 2 px at the top and 1 px at the bottom, so antialiasing from the entries
    // around it is not read as spacer ink.
    EXPECT_FALSE (hasInk (image, juce::Rectangle<float> (0.0f, spacer.y, 552.0f, spacer.height)
                                     .getSmallestIntegerContainer()
                                     .withTrimmedTop (2)
                                     .withTrimmedBottom (1)));
}

TEST_F (ChangelogPanelTest, TitleIsTheStoredProductNameInCapitals)
{
    // The title as the user should see it: 4 units high, 4 units in, baseline 6 units down.
    auto titleImage = [] (const juce::String& title)
    {
        // A reference image: the expected title drawn with the 4u font at x = 24 and baseline 36,
        // over the panel background.
        juce::Image image (juce::Image::ARGB, 600, 600, true);
        juce::Graphics g (image);
        g.fillAll (darkBackground);
        g.setColour (brightText);
        g.setFont (4.0f * u);
        g.drawSingleLineText (title, 24, 36);
        return image.getClippedImage ({ 0, 0, 520, 70 });
    };

    // Only the title strip, 520 by 70 pixels, of the whole panel painting is compared.
    auto titleOf = [] (panel_changelog& panel)
    {
        return dravel::test::paintOf (panel).getClippedImage ({ 0, 0, 520, 70 });
    };

    // Pixel-by-pixel comparison that takes the sizes of both images from the first one.
    auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    panel_changelog panel ("Notes\n- all lower case", "Orvik_Delay");
    openAtStartingSize (panel);

    EXPECT_TRUE (sameImage (titleOf (panel), titleImage ("CHANGELOG - ORVIK_DELAY")));
    // The mixed-case rendering must differ, which shows the comparison can tell the capitalisation
    // apart.
    EXPECT_FALSE (sameImage (titleOf (panel), titleImage ("CHANGELOG - Orvik_Delay")));
    EXPECT_EQ (panel.productName, "Orvik_Delay");
    // Capitalising the title leaves the entry text unchanged.
    EXPECT_EQ (panel.content->laidOut[0].text.getText(), "all lower case");

    // Upper-cased at each paint, from whatever name is stored.
    panel.productName = "tide";
    EXPECT_TRUE (sameImage (titleOf (panel), titleImage ("CHANGELOG - TIDE")));
}

TEST_F (ChangelogPanelTest, AnyButtonTakesThePanelOffTheViewWithoutDeletingIt)
{
    juce::Component mainView;
    dravel::test::MouseOn<panel_changelog> panel ("Notes\n- one", "Orvik");

    mainView.addAndMakeVisible (panel);
    openAtStartingSize (panel);
    // Clicking the close button removes the panel from the main view. The panel object itself
    // lives on for the rest of the test.
    dravel::test::click (*panel.closeButton);
    EXPECT_EQ (panel.getParentComponent(), nullptr);
    EXPECT_EQ (mainView.getNumChildComponents(), 0);

    mainView.addAndMakeVisible (panel);
    juce::TextButton other ("ANYTHING");
    // The panel's click handler does not check which button sent the click; any button removes it
    // the same way.
    panel.buttonClicked (&other);
    EXPECT_EQ (panel.getParentComponent(), nullptr);
}

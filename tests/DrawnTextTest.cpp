/*
 * Records what MainComponent and its panels draw into a RecordingContext. Each recorded text run
 * is matched against expected rows of text, placement, height and colour. Rows are built from a
 * unit u of one hundredth of the view's width. expectDrawn derives each expected start from the
 * regular typeface's metrics, marks matched runs as used, and returns the rest, so a test can also
 * require that nothing else is drawn. A further test checks that filled shapes inside picture
 * areas carry the expected ink, and the fixture's SetUp prepares formats in differing install
 * states before each test.
 */
#include "tests/support/MainViewFixture.h"
#include "tests/support/RecordingContext.h"

using dravel::test::RecordingContext;

namespace
{
    // Where a text is set, as the drawing call names it.
    struct Placement
    {
        // line holds only x and baseline in a zero-size area. box holds a full rectangle and a
        // justification. fitted holds wrapped text inside a rectangle.
        enum Kind { line, box, fitted } kind;
        juce::Rectangle<float> area;   // for a line only its position: start x and baseline
        juce::Justification justification = juce::Justification::left;
    };

    // The baseline is kept as the area's y, and expectDrawn uses a line's x and y unchanged as the
    // expected start.
    Placement line (int x, int baseline) { return { Placement::line, { (float) x, (float) baseline, 0.0f, 0.0f } }; }
    Placement box (juce::Rectangle<float> area, juce::Justification j) { return { Placement::box, area, j }; }
    // A fitted row's justification is never read by expectDrawn; its branch checks the top-left
    // start on its own.
    Placement fitted (juce::Rectangle<int> area) { return { Placement::fitted, area.toFloat(), juce::Justification::topLeft }; }

    struct Drawn
    {
        juce::String text;
        Placement placement;
        float height;
        juce::Colour colour;
    };

    // Truncates toward zero: at width 650, u is 6.5, so 75u = 487.5 becomes 487, while at 600 it
    // is exactly 450.
    int trunc (float value) { return (int) value; }

    // Replaces the colour's alpha outright rather than scaling it, so 0x80 gives about half
    // opacity whatever the palette alpha.
    juce::Colour withAlpha (juce::Colour colour, int alpha) { return colour.withAlpha ((juce::uint8) alpha); }

    juce::String describe (const RecordingContext::TextRun& run)
    {
        return "\"" + run.text + "\" at " + run.start.toString() + " height " + juce::String (run.height)
             + " in " + run.colour.toDisplayString (true);
    }

    // Builds one indented line per run, so failure messages list every drawn text.
    juce::String describe (const std::vector<RecordingContext::TextRun>& runs)
    {
        juce::String text;
        for (const auto& run : runs)
            text << "\n  " << describe (run);
        return text;
    }

    /*  Checks every row against the texts that reached the context and returns the
        texts that no row accounts for. A line or box text is one run; a fitted text
        is the run of lines drawn one after another inside its rectangle, read as
        one text.
        Positions are the first glyph's baseline origin, worked out from the
        rectangle, the justification and the typeface's metrics as JUCE sets text.
    */
    std::vector<RecordingContext::TextRun> expectDrawn (const RecordingContext& context,
                                                        const std::vector<Drawn>& rows,
                                                        const juce::Typeface::Ptr& typeface)
    {
        auto runs = context.runs();
        // used runs in parallel with runs and marks each run claimed by a row, so no run matches
        // two rows.
        std::vector<bool> used (runs.size(), false);

        // All runs are described once, before any are marked, so every failure message shows the
        // whole drawing.
        const auto all = describe (runs);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.text.toStdString());
            // The font exists only to measure ascent, descent and string width at the row's
            // height, as the view would.
            const auto font = juce::Font (typeface).withHeight (row.height);
            const auto& area = row.placement.area;

            if (row.placement.kind == Placement::fitted)
            {
                // Its lines are drawn one after another, from the first unused run
                // that starts inside the rectangle until one starts outside it.
                const auto inside = [&] (size_t i) { return ! used[i] && area.expanded (0.5f).contains (runs[i].start); };
                auto i = (size_t) 0;
                // Skips runs before the first unused one inside the rectangle; wrapped lines must
                // be recorded consecutively.
                while (i < runs.size() && ! inside (i))
                    ++i;

                juce::StringArray lines;

                // Stops at the first used or outside run, so a fitted text ends where drawing
                // leaves its rectangle.
                for (; i < runs.size() && inside (i); ++i)
                {
                    const auto& run = runs[i];
                    used[i] = true;
                    lines.add (run.text);
                    EXPECT_EQ (run.height, row.height) << describe (run);
                    EXPECT_EQ (run.colour, row.colour) << describe (run);
                    // Every line must start at the left edge, end within the right edge by its
                    // measured width, and keep its descent within the bottom.
                    EXPECT_NEAR (run.start.x, area.getX(), 0.05f) << describe (run);
                    EXPECT_LE (run.start.x + font.getStringWidthFloat (run.text), area.getRight() + 0.05f) << describe (run);
                    EXPECT_LE (run.start.y + font.getDescent(), area.getBottom() + 0.05f) << describe (run);

                    if (lines.size() == 1)
                    {
                        // Only the first line's baseline is pinned to top plus ascent; the spacing
                        // of later lines is not checked.
                        EXPECT_NEAR (run.start.y, area.getY() + font.getAscent(), 0.05f) << describe (run);
                    }
                }

                // Wrapping drops the newline and the spaces at line breaks. So the expected text
                // turns newlines into spaces, trims, and collapses double spaces: "installater.
                // \nFeel" becomes "installater. Feel", matching lines joined by single spaces.
                const auto expected = row.text.replaceCharacter ('\n', ' ').trim();
                EXPECT_EQ (lines.joinIntoString (" "), expected.replace ("  ", " ")) << "texts drawn:" << all;
                continue;
            }

            // Line and box rows take the first unused run with exactly equal text, so identical
            // texts pair up in drawing order.
            const auto found = std::find_if (runs.begin(), runs.end(), [&] (const auto& run)
            {
                // find_if passes references into runs, so the index comes from the element's
                // address.
                return ! used[(size_t) (&run - runs.data())] && run.text == row.text;
            });

            if (found == runs.end())
            {
                // A missing text fails without stopping the loop, so every absent row is reported
                // in one run.
                ADD_FAILURE() << "\"" << row.text << "\" is not drawn; texts drawn:" << all;
                continue;
            }

            used[(size_t) (found - runs.begin())] = true;

            // For a line placement the area's x and y are already start x and baseline.
            juce::Point<float> start (area.getX(), area.getY());

            if (row.placement.kind == Placement::box)
            {
                const auto j = row.placement.justification;
                const auto width = font.getStringWidthFloat (row.text);

                // Centred text starts half its measured width left of the centre; other
                // justifications keep x at the left edge.
                if (j.testFlags (juce::Justification::horizontallyCentred))
                    start.x = area.getCentreX() - 0.5f * width;

                // Top puts the baseline one ascent below the top, and bottom puts it one descent
                // above the bottom. Otherwise a line of the row's height is centred: for y 0,
                // height 40 and text height 10, the baseline is 15 plus the ascent.
                if (j.testFlags (juce::Justification::top))
                    start.y = area.getY() + font.getAscent();
                else if (j.testFlags (juce::Justification::bottom))
                    start.y = area.getBottom() - font.getDescent();
                else
                    start.y = area.getCentreY() - 0.5f * row.height + font.getAscent();
            }

            // A tolerance of 0.05 pixels absorbs float rounding but not an off-by-one layout.
            EXPECT_NEAR (found->start.x, start.x, 0.05f) << describe (*found);
            EXPECT_NEAR (found->start.y, start.y, 0.05f) << describe (*found);
            EXPECT_EQ (found->height, row.height) << describe (*found);
            EXPECT_EQ (found->colour, row.colour) << describe (*found);
        }

        // Returns runs that no row claimed, so the caller decides whether extra text is an error.
        std::vector<RecordingContext::TextRun> others;
        for (size_t i = 0; i < runs.size(); ++i)
            if (! used[i])
                others.push_back (runs[i]);

        return others;
    }

    std::unique_ptr<RecordingContext> recordWhole (juce::Component& component)
    {
        auto context = std::make_unique<RecordingContext> (component.getLocalBounds());
        juce::Graphics g (*context);
        // Draws the component and all its children; true makes painting ignore the component's
        // alpha level.
        component.paintEntireComponent (g, true);
        return context;
    }

    // The component's own drawing, without its children.
    std::unique_ptr<RecordingContext> recordOwn (juce::Component& component)
    {
        auto context = std::make_unique<RecordingContext> (component.getLocalBounds());
        juce::Graphics g (*context);
        // Calls paint only, so texts drawn by child components never reach this context.
        component.paint (g);
        return context;
    }

    class DrawnText : public dravel::test::MainViewFixture
    {
    protected:
        // One of each status line.
        void SetUp() override { installOneOfEachState(); }

        static juce::Rectangle<float> boundsOf (MainComponent& view, const juce::String& name)
        {
            // Converts to float for the placement arithmetic, so boxes can be compared with
            // fractional u offsets.
            return button (view, name)->getBounds().toFloat();
        }
    };
}

TEST_F (DrawnText, TheMainViewSaysWhatItShouldWhereItShould)
{
    enum Screen { tiles, success, failure };
    const char* screenNames[] = { "tiles", "success", "failure" };

    const struct
    {
        int width;
        bool shift;
        Screen screen;
        const char* help;   // the help line's text, if a hint has replaced the version
    } cases[] = {
        { 600, false, tiles, nullptr },
        { 600, true, tiles, nullptr },
        { 650, false, tiles, "Click to install selected. Shift-click to uninstall selected" },
        { 650, true, success, nullptr },
        { 600, false, failure, nullptr },
    };

    // Widths 600 and 650 give u = 6 and 6.5, so both whole and half-pixel layouts are exercised by
    // the truncations below.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + (c.shift ? ", Shift down" : ", Shift up") + ", " + screenNames[c.screen]);

        MainComponent view (folders);
        view.setSize (c.width, c.width);
        // Shift reaches the view the way a key change would, so the view itself picks the install
        // or uninstall label.
        view.modifierKeysChanged (juce::ModifierKeys (c.shift ? juce::ModifierKeys::shiftModifier : 0));

        if (c.screen != tiles)
        {
            // Setting these fields directly reaches the end screens without running an install.
            view.installDone = true;

            if (c.screen == failure)
                view.failedFormats = { "VST3", "AAX" };
        }

        if (c.help != nullptr)
            view.helpLabel->setText (c.help, juce::dontSendNotification);

        const auto u = (float) c.width * 0.01f;
        const auto W = (float) c.width;
        // The header is as wide as the view, starting at 4u, so it reaches past the right edge.
        // Title and version share it, at top-left and bottom-left.
        const juce::Rectangle<float> header (4.0f * u, 8.0f * u, W, 12.0f * u);
        const auto installArea = boundsOf (view, "INSTALL");

        // The install label is placed against the bottom of the button's bounds moved down 3.5u,
        // so it sits below the button, centred.
        std::vector<Drawn> rows = {
            { "ORVIK DEMO", box (header, juce::Justification::topLeft), 9.0f * u, mutedText },
            { "Version 1.4.0 for Windows", box (header, juce::Justification::bottomLeft), 4.0f * u, withAlpha (mutedText, 0x80) },
            { "DRAVEL", line (trunc (75.0f * u), trunc (4.0f * u)), 3.0f * u, withAlpha (mutedText, 0x80) },
            { "v1.3.0", line (trunc (75.0f * u), trunc (6.0f * u)), 2.0f * u, withAlpha (mutedText, 0x80) },
            { "FORMATS", line (trunc (4.0f * u), trunc (26.0f * u)), 4.0f * u, mutedText },
            { "EXTRAS", line (trunc (4.0f * u), trunc (70.0f * u)), 4.0f * u, mutedText },
            { c.shift ? "UNINSTALL" : "INSTALL", box (installArea.translated (0.0f, 3.5f * u), juce::Justification::centredBottom),
              2.25f * u, mutedText },
            { c.help != nullptr ? c.help : "1.3.0", box (view.helpLabel->getBounds().toFloat(), juce::Justification::centred),
              3.0f * u, withAlpha (mutedText, 0x80) },
        };

        // Page buttons draw their labels centred in their own bounds, in the dark background
        // colour.
        for (const auto* page : { "EULA", "MANUAL", "WEBSITE", "SUPPORT", "SETTINGS", "CHANGES" })
            rows.push_back ({ page, box (boundsOf (view, page), juce::Justification::centred), 2.25f * u, darkBackground });

        const juce::Rectangle<float> finalArea (4.0f * u, 28.0f * u, 92.0f * u, 38.0f * u);

        // Only the tiles screen shows tiles and Select All; the end screens replace them with one
        // large centred result line.
        if (c.screen == success)
            rows.push_back ({ "SUCCESS!", box (finalArea, juce::Justification::centredBottom), 8.0f * u, brightText });
        else if (c.screen == failure)
            rows.push_back ({ "FAILED: VST3, AAX", box (finalArea, juce::Justification::centredBottom), 8.0f * u, accentOrange });
        else
        {
            rows.push_back ({ "SELECT ALL", box (boundsOf (view, "SELECT_ALL"), juce::Justification::centred), 2.7f * u, mutedText });

            const std::pair<const char*, const char*> tileTexts[] = {
                { "VST3", "v1.3.9.0 NEEDS UPDATE" },
                { "CLAP", "v1.4.0.0 INSTALLED" },
                { "AAX", "NOT INSTALLED" },
            };

            for (const auto& [name, status] : tileTexts)
            {
                const auto r = boundsOf (view, name);
                // Name and status share one text area, 11.5u in from the tile's left and 1.5u
                // below its top. The name sits at top-left and the status at bottom-left.
                const juce::Rectangle<float> text (r.getX() + 11.5f * u, r.getY() + 1.5f * u, r.getWidth() - 3.0f * u, r.getHeight() - 3.0f * u);
                rows.push_back ({ name, box (text, juce::Justification::topLeft), 2.975f * u, darkBackground });
                rows.push_back ({ status, box (text, juce::Justification::bottomLeft), 2.55f * u, darkBackground });
            }
        }

        const auto context = recordWhole (view);
        // Passing the look-and-feel's typeface makes the metrics used for expected positions the
        // same as those of the drawn text.
        const auto others = expectDrawn (*context, rows, view.lookAndFeel.regularTypeface);
        // Any unmatched run fails, so text left over from another screen or state is caught.
        EXPECT_TRUE (others.empty()) << "texts that should not be drawn:" << describe (others);
    }
}

TEST_F (DrawnText, PicturesAreDrawnInTheirInk)
{
    for (const auto done : { false, true })
    {
        SCOPED_TRACE (done ? "success screen" : "tiles");

        MainComponent view (folders);
        view.installDone = done;

        // Uses the view's own unit, since no size is set here.
        const auto u = view.layoutUnit;
        const auto tileIcon = [&] (const char* name)
        {
            const auto r = boundsOf (view, name);
            // The icon is inset by u from the tile's top-left, 8u wide and 2u shorter than the
            // tile.
            return juce::Rectangle<float> (r.getX() + u, r.getY() + u, 8.0f * u, r.getHeight() - 2.0f * u);
        };

        std::vector<std::pair<juce::Rectangle<float>, juce::Colour>> pictures = {
            { { 4.0f * u, 2.5f * u, 26.7f * u, 3.7f * u }, brightText },    // the logo, light only while drawn
            { boundsOf (view, "INSTALL").reduced (1.5f * u), iconInk },
        };

        if (done)
            pictures.push_back ({ { 16.0f * u, 40.0f * u, 68.0f * u, 14.0f * u }, accentGreen });
        else
            for (const auto* name : { "VST3", "CLAP", "AAX" })
                pictures.push_back ({ tileIcon (name), iconInk });

        // Only the view's own paint is recorded, so shapes drawn by child components are not part
        // of this check.
        const auto context = recordOwn (view);

        for (const auto& [area, ink] : pictures)
        {
            SCOPED_TRACE (area.toString().toStdString());
            int shapes = 0;

            for (const auto& fill : context->fills())
            {
                // Transparent fills are ignored, and a shape counts only if its whole bounds lie
                // within the area plus half a pixel.
                if (fill.colour.isTransparent() || ! area.expanded (0.5f).contains (fill.bounds))
                    continue;

                ++shapes;
                EXPECT_EQ (fill.colour, ink) << "a shape at " << fill.bounds.toString();
            }

            // Requires at least one shape, so an empty area cannot pass just because no colour was
            // wrong.
            EXPECT_GT (shapes, 0) << "no picture drawn";
        }
    }
}

TEST_F (DrawnText, PanelsSayWhatTheyShouldWhereTheyShould)
{
    for (const auto width : { 600, 650 })
    {
        SCOPED_TRACE (width);

        MainComponent view (folders);
        view.setSize (width, width);

        const auto u = (float) width * 0.01f;
        // An 8u square at (88u, 1.5u), rounded, then reduced by 2u. At width 600 that is (528, 9,
        // 48, 48) reduced to (540, 21, 24, 24); at 650, (572, 10, 52, 52) reduced to (585, 23, 26,
        // 26).
        const auto closeArea = juce::Rectangle<int> (juce::roundToInt (88.0f * u), juce::roundToInt (1.5f * u),
                                                     juce::roundToInt (8.0f * u), juce::roundToInt (8.0f * u))
                                   .toFloat().reduced (2.0f * u);
        const Drawn close { "X", box (closeArea, juce::Justification::centred), 3.0f * u, withAlpha (mutedText, 0x80) };
        const auto title = [u] (const char* text)
        {
            return Drawn { text, line (trunc (4.0f * u), trunc (6.0f * u)), 4.0f * u, brightText };
        };

        // The comma operator runs each click before the panel pointer is read, so the pointer is
        // taken after the click.
        const std::pair<const char*, juce::Component*> titled[] = {
            { "LICENSE AGREEMENT", (click (view, "EULA"), view.eulaPanel.get()) },
            { "CHANGELOG - ORVIK", (click (view, "CHANGES"), view.changelogPanel.get()) },
            { "SETTINGS", (click (view, "SETTINGS"), view.settingsPanel.get()) },
        };

        // The returned leftovers are ignored for these panels, so only the title and close texts
        // are held to positions.
        for (const auto& [text, panel] : titled)
        {
            SCOPED_TRACE (text);
            // Only the frame's texts are checked here; the settings rows are the panel's own.
            expectDrawn (*recordOwn (*panel), { title (text), close }, view.lookAndFeel.regularTypeface);
        }

        click (view, "SUPPORT");
        auto& support = *view.supportPanel;
        const auto beside = [u] (const juce::Button& b)
        {
            // The text area starts 12u right of the button's x at the button's y, 70u wide and 30u
            // high, rounded to whole pixels.
            return juce::Rectangle<int> (juce::roundToInt ((float) b.getX() + 12.0f * u), b.getY(),
                                         juce::roundToInt (70.0f * u), juce::roundToInt (30.0f * u));
        };

        // The trailing space and the " \n" in the texts below are absorbed by expectDrawn's
        // trimming and collapsing.
        const std::vector<Drawn> rows = {
            close,
            { "DISCORD", box ({ 10.0f * u, 7.0f * u, 80.0f * u, 10.0f * u }, juce::Justification::centredLeft), 5.0f * u, brightText },
            { "The Morvane Discord is a vibrant community of musicians and producers, and this is the fastest way to get "
              "answers to simple questions. Just join and drop in the appropriate channel. ",
              fitted (beside (*support.discordButton)), 3.0f * u, mutedText },
            { "E-MAIL", box ({ 10.0f * u, 27.0f * u, 80.0f * u, 10.0f * u }, juce::Justification::centredLeft), 5.0f * u, brightText },
            { "If you have more complicated questions, or matters that need to remain private, concerning account "
              "information, etc., feel free to email us.",
              fitted (beside (*support.mailButton)), 3.0f * u, mutedText },
            { "ABOUT MORVANE DRAVEL", box ({ 10.0f * u, 57.0f * u, 80.0f * u, 10.0f * u }, juce::Justification::centredLeft),
              3.0f * u, mutedText },
            { "The Morvane Dravel v1.3.0 cross-platform installater. \nFeel free to drop us a line if you have any "
              "suggestions or questions concerning its use.",
              fitted ({ juce::roundToInt (10.0f * u), juce::roundToInt (57.0f * u + 8.0f * u),
                        juce::roundToInt (80.0f * u), juce::roundToInt (30.0f * u) }),
              3.0f * u, mutedText },
        };

        // Unlike the titled panels, the support panel must draw no text beyond these rows.
        const auto others = expectDrawn (*recordOwn (support), rows, view.lookAndFeel.regularTypeface);
        EXPECT_TRUE (others.empty()) << "texts that should not be drawn:" << describe (others);
    }
}

/*
 * Draws everything into a private image through a software renderer while keeping its own stack of
 * transform, fill and layer opacity in step with the renderer's saves, restores and transparency
 * layers. Each fill and glyph is recorded with its position mapped through that stack's transform
 * and with the current fill colour scaled by the layer opacity. Tests paint through it and then
 * read fills() for shapes or runs() for text, where the glyph numbers are turned back into
 * characters.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace dravel::test
{
    /*  A graphics context that paints like the software renderer and notes what
        reached it: every glyph, with its font and the fill colour in force, and
        every filled shape's bounds and colour, all in the painted component's
        own coordinates (children's origins and pictures' transforms applied).

        Glyphs arrive as glyph numbers without spaces; runs() reads them back as
        characters through their typeface and puts a blank wherever the gap to
        the next glyph holds one.
    */
    class RecordingContext : public juce::LowLevelGraphicsContext
    {
    public:
        // One entry of runs(); its text may hold blanks that no glyph drew.
        struct TextRun
        {
            juce::String text;
            juce::Point<float> start;   // the first glyph's baseline origin
            float height;
            juce::Colour colour;
        };

        // Bounds are in component coordinates; the colour is transparent black when the fill in
        // force was not a plain colour.
        struct Fill
        {
            juce::Rectangle<float> bounds;
            juce::Colour colour;
        };

        // Only the area's size is used, for the image the renderer paints into.
        explicit RecordingContext (juce::Rectangle<int> area)
            : image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true),
              renderer (image)
        {
            // The base state, which restoreState and endTransparencyLayer never pop, so state()
            // always has an entry.
            states.push_back ({});
        }

        /** Consecutive glyphs on one baseline in one font height and colour. */
        std::vector<TextRun> runs() const
        {
            std::vector<TextRun> result;
            const Glyph* previous = nullptr;

            for (const auto& glyph : glyphs)
            {
                const auto character = characterOf (glyph);

                // A glyph extends the run only if it shares the height, the colour and the
                // baseline (within 0.01) and lies strictly right of the previous one; a step back
                // to the left starts a new run.
                const auto continues = previous != nullptr
                                    && previous->font.getHeight() == glyph.font.getHeight()
                                    && previous->colour == glyph.colour
                                    && std::abs (previous->origin.y - glyph.origin.y) < 0.01f
                                    && glyph.origin.x > previous->origin.x;

                if (! continues)
                {
                    result.push_back ({ {}, glyph.origin, glyph.font.getHeight(), glyph.colour });
                }
                else
                {
                    const auto before = characterOf (*previous);
                    juce::Array<int> numbers;
                    juce::Array<float> offsets;
                    // Laying out the previous and current characters as a pair gives offsets[1],
                    // where the second glyph starts with no space between them.
                    glyph.font.getGlyphPositions (juce::String::charToString (before) + juce::String::charToString (character),
                                                  numbers, offsets);
                    // The gap is the extra advance beyond that; with a space 4 pixels wide, a gap
                    // over 2 pixels adds one blank.
                    const auto gap = glyph.origin.x - previous->origin.x - offsets[1];

                    if (gap > 0.5f * glyph.font.getStringWidthFloat (" "))
                        result.back().text << ' ';
                }

                result.back().text << juce::String::charToString (character);
                previous = &glyph;
            }

            return result;
        }

        const std::vector<Fill>& fills() const { return filled; }

        //==============================================================================
        bool isVectorDevice() const override { return false; }

        void setOrigin (juce::Point<int> origin) override
        {
            // The offset applies in the current local coordinates, before the existing transform,
            // as the renderer composes it.
            state().transform = juce::AffineTransform::translation (origin).followedBy (state().transform);
            renderer.setOrigin (origin);
        }

        void addTransform (const juce::AffineTransform& t) override
        {
            state().transform = t.followedBy (state().transform);
            renderer.addTransform (t);
        }

        float getPhysicalPixelScaleFactor() override { return renderer.getPhysicalPixelScaleFactor(); }

        // Clipping is only forwarded, so recorded fills include shapes the clip hides.
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return renderer.clipToRectangle (r); }
        bool clipToRectangleList (const juce::RectangleList<int>& r) override { return renderer.clipToRectangleList (r); }
        void excludeClipRectangle (const juce::Rectangle<int>& r) override { renderer.excludeClipRectangle (r); }
        void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { renderer.clipToPath (p, t); }
        void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { renderer.clipToImageAlpha (i, t); }
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return renderer.clipRegionIntersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return renderer.getClipBounds(); }
        bool isClipEmpty() const override { return renderer.isClipEmpty(); }

        void saveState() override
        {
            // Copies the top entry, so changes after the save can be undone by popping it.
            states.push_back (state());
            renderer.saveState();
        }

        void restoreState() override
        {
            // Keeps the base state when restores outnumber saves; the renderer still receives the
            // call.
            if (states.size() > 1)
                states.pop_back();

            renderer.restoreState();
        }

        void beginTransparencyLayer (float opacity) override
        {
            states.push_back (state());
            // Opacities multiply through nested layers: a 0.5 layer inside a 0.5 layer records
            // colours at a quarter of their alpha.
            state().layerOpacity *= opacity;
            renderer.beginTransparencyLayer (opacity);
        }

        void endTransparencyLayer() override
        {
            if (states.size() > 1)
                states.pop_back();

            renderer.endTransparencyLayer();
        }

        void setFill (const juce::FillType& fill) override
        {
            state().fill = fill;
            renderer.setFill (fill);
        }

        void setOpacity (float opacity) override
        {
            // Changes the stored fill, so currentColour sees the new opacity.
            state().fill.setOpacity (opacity);
            renderer.setOpacity (opacity);
        }

        void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { renderer.setInterpolationQuality (q); }

        // Both rectangle overloads and rectangle lists are each recorded as one bounding box; a
        // list gives the bounds of all its rectangles.
        void fillRect (const juce::Rectangle<int>& r, bool replace) override
        {
            note (r.toFloat());
            renderer.fillRect (r, replace);
        }

        void fillRect (const juce::Rectangle<float>& r) override
        {
            note (r);
            renderer.fillRect (r);
        }

        void fillRectList (const juce::RectangleList<float>& list) override
        {
            note (list.getBounds());
            renderer.fillRectList (list);
        }

        void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
        {
            // The path's own transform is applied before the state's, giving bounds in component
            // coordinates.
            filled.push_back ({ path.getBoundsTransformed (t.followedBy (state().transform)), currentColour() });
            renderer.fillPath (path, t);
        }

        // Images are drawn but never recorded.
        void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { renderer.drawImage (i, t); }

        void drawLine (const juce::Line<float>& line) override
        {
            // A line is recorded as the rectangle spanning its two ends, which has zero height
            // when the line is horizontal.
            note ({ line.getStart(), line.getEnd() });
            renderer.drawLine (line);
        }

        // The font is not kept in State; drawGlyph reads it back from the renderer.
        void setFont (const juce::Font& font) override { renderer.setFont (font); }
        const juce::Font& getFont() override { return renderer.getFont(); }

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            // The origin is the point (0, 0) mapped through the glyph's transform and then the
            // state's.
            glyphs.push_back ({ glyphNumber, renderer.getFont(),
                                juce::Point<float>().transformedBy (t.followedBy (state().transform)),
                                currentColour() });
            renderer.drawGlyph (glyphNumber, t);
        }

    private:
        struct State
        {
            juce::AffineTransform transform;
            juce::FillType fill;
            float layerOpacity = 1.0f;
        };

        struct Glyph
        {
            int number;
            juce::Font font;
            juce::Point<float> origin;
            juce::Colour colour;
        };

        State& state() { return states.back(); }

        juce::Colour currentColour()
        {
            const auto& s = state();
            // A gradient or image fill yields transparent black.
            return s.fill.isColour() ? s.fill.colour.withMultipliedAlpha (s.layerOpacity) : juce::Colour();
        }

        void note (juce::Rectangle<float> r)
        {
            filled.push_back ({ r.transformedBy (state().transform), currentColour() });
        }

        // The character whose glyph this is, looked up in the glyph's own typeface.
        juce::juce_wchar characterOf (const Glyph& glyph) const
        {
            auto* typeface = glyph.font.getTypefacePtr().get();
            // The table is cached per typeface and filled on first use, which is why the map is
            // mutable in this const method.
            auto& table = characters[typeface];

            if (table.empty())
            {
                // Covers printable ASCII from 0x21 to 0x7E; the space is left out, so any other
                // glyph maps to U+FFFD.
                for (juce::juce_wchar c = 0x21; c < 0x7F; ++c)
                {
                    juce::Array<int> numbers;
                    juce::Array<float> offsets;
                    glyph.font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);

                    // When two characters share a glyph number, emplace keeps the first.
                    if (! numbers.isEmpty())
                        table.emplace (numbers[0], c);
                }
            }

            const auto found = table.find (glyph.number);
            return found != table.end() ? found->second : (juce::juce_wchar) 0xFFFD;
        }

        // Declared before the renderer, so the image exists when the renderer is constructed on
        // it.
        juce::Image image;
        juce::LowLevelGraphicsSoftwareRenderer renderer;
        std::vector<State> states;
        std::vector<Glyph> glyphs;
        std::vector<Fill> filled;
        mutable std::map<juce::Typeface*, std::map<int, juce::juce_wchar>> characters;
    };
}

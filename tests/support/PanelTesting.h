#pragma once

#include "look_and_feel/CustomLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

namespace dravel::test
{
    // A panel whose drawing sees the mouse where the test puts it: no real
    // mouse can hover over a component that has no window.
    template <typename Panel>
    class MouseOn : public Panel
    {
    public:
        using Panel::Panel;
        using Panel::closeButton;

        const juce::Button* over = nullptr;
        const juce::Button* down = nullptr;

    protected:
        bool isMouseOverButton (const juce::Button& b) const override { return &b == over; }
        bool isMouseDownOnButton (const juce::Button& b) const override { return &b == down; }
    };

    // Lays a panel out as the main view does: the unit first, then the bounds.
    template <typename Panel>
    void layOut (Panel& panel, int width)
    {
        panel.layoutUnit = (float) width * 0.01f;
        panel.setBounds (0, 0, width, width);
    }

    // The panel's own drawing, without its children.
    inline juce::Image paintOf (juce::Component& panel)
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paint (g);
        return image;
    }

    // Presses and releases the mouse on a button the way JUCE delivers it, so the
    // click reaches exactly the listeners the button has.
    inline void click (juce::Button& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                      juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation,
                                      juce::MouseInputSource::defaultRotation,
                                      juce::MouseInputSource::defaultTiltX,
                                      juce::MouseInputSource::defaultTiltY,
                                      &button, &button, now, centre, now, 1, false);
        auto& component = static_cast<juce::Component&> (button);   // Button's handlers are protected
        component.mouseDown (event);
        component.mouseUp (event);
    }

    // Text drawn in the installer's own typeface, as in the running program.
    class InstallerLookAndFeel
    {
    public:
        InstallerLookAndFeel()
        {
            juce::Typeface::clearTypefaceCache();
            juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
        }

        ~InstallerLookAndFeel()
        {
            juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }

    private:
        CustomLookAndFeel lookAndFeel;
    };

    inline int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()),
                           std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()),
                           std::abs (a.getAlpha() - b.getAlpha()) });
    }
}

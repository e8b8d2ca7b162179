#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace dravel
{
    /*  The one way the installer hands an address (a web page, a mail to write)
        to the desktop. Nothing reports a failure to the user: the result is only
        there for callers that want it.
    */
    class DesktopLinks
    {
    public:
        static bool open (const juce::URL& url);

        /** Replaces what open() does, so tests can see the addresses without a
            browser starting; an empty function restores the desktop. */
        static void setHandlerForTesting (std::function<bool (const juce::URL&)> handler);

    private:
        DesktopLinks() = delete;
    };
}

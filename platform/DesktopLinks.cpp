/*
 * Sends every open() through one process-wide replaceable handler, and falls back to the default
 * browser when that handler is empty.
 */
#include "platform/DesktopLinks.h"

namespace dravel
{
    namespace
    {
        std::function<bool (const juce::URL&)>& replacementHandler()
        {
            // A function-local static is built on first use, so it is ready even during static
            // initialisation.
            static std::function<bool (const juce::URL&)> handler;
            return handler;
        }
    }

    bool DesktopLinks::open (const juce::URL& url)
    {
        if (auto& handler = replacementHandler())
            return handler (url);

        return url.launchInDefaultBrowser();
    }

    void DesktopLinks::setHandlerForTesting (std::function<bool (const juce::URL&)> handler)
    {
        replacementHandler() = std::move (handler);
    }
}

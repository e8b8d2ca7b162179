#pragma once

#include "panels/PanelFrame.h"
#include "platform/SystemFacts.h"

// Two ways to reach the maker, the community chat and a prepared support
// e-mail, and a few lines about the installer.
class panel_support : public dravel::PanelFrame
{
public:
    panel_support();
    ~panel_support() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    /** The "mailto:" link of a support e-mail about the given product, written
        on a machine with the given facts. */
    static juce::String supportMailLink (const juce::String& productName,
                                         const juce::String& productVersion,
                                         const dravel::SystemFacts& facts,
                                         const juce::String& supportAddress);

    // Set by the main view when it opens the panel; only the e-mail uses them.
    juce::String productName;
    juce::String productVersion;

    std::unique_ptr<juce::TextButton> mailButton;
    std::unique_ptr<juce::TextButton> discordButton;
    std::unique_ptr<juce::Drawable> discordIcon;
    std::unique_ptr<juce::Drawable> mailIcon;

private:
    void paintChannel (juce::Graphics&, const juce::String& heading, float headingTop,
                       const juce::Button&, juce::Drawable* icon, const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_support)
};

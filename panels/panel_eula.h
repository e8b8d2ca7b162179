#pragma once

#include "panels/PanelFrame.h"

// The licence agreement over the whole main view. The text lives only in the
// editor: it can be scrolled and even typed into, and nothing is kept.
class panel_eula : public dravel::PanelFrame
{
public:
    explicit panel_eula (juce::String licenceText);
    ~panel_eula() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::TextEditor> eulaEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_eula)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/SystemFolders.h"

// The installer's main view: draws the whole window itself and holds all of
// its state. Its buttons are transparent hit areas told apart by name.
//
// The fields are public so that the tests can read the state they check; the
// program itself touches them only from this class and its panels' callbacks.
class MainComponent : public juce::Component,
                      public juce::Button::Listener
{
public:
    MainComponent();
    explicit MainComponent (const dravel::SystemFolders& folders);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    // The product's name as shown: its first underscore becomes a blank.
    static juce::String displayProductName (const juce::String& name);

    int lastModifierFlags = 0;
    float layoutUnit = 9.0f;
    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;
    std::unique_ptr<juce::TextButton> pageButtons[6];
    std::unique_ptr<juce::TextButton> formatButtons[3];
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::TextButton> selectAllButton;
    std::unique_ptr<juce::Label> helpLabel;
    juce::URL productPageUrl;
    juce::URL manualUrl;
    juce::File settingsFolder;
    bool shiftHeld = false;
    bool installDone = false;
    bool formatSelected[3] = { false, false, false };
    juce::File formatFolders[3];

private:
    const dravel::SystemFolders systemFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

#include "look_and_feel/CustomLookAndFeel.h"
#include "panels/panel_changelog.h"
#include "panels/panel_eula.h"
#include "panels/panel_settings.h"
#include "panels/panel_support.h"
#include "platform/SystemFolders.h"

// The installer's main view: draws the whole window itself and holds all of
// its state. Its buttons are transparent hit areas told apart by name.
//
// The fields are public so that the tests can read and set the state they
// check; the program itself changes them only from this class and from the
// callbacks it hands its panels.
class MainComponent : public juce::Component,
                      public juce::Button::Listener
{
public:
    MainComponent();
    explicit MainComponent (const dravel::SystemFolders& folders);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    // The help line's text for the button under the mouse; nothing for a
    // button that leaves the text as it is.
    std::optional<juce::String> helpTextFor (const juce::String& buttonName) const;

    // The product's name as shown: its first underscore becomes a blank.
    static juce::String displayProductName (const juce::String& name);

    int lastModifierFlags = 0;
    // Declared before every component and picture, so it outlives them all.
    CustomLookAndFeel lookAndFeel;
    float layoutUnit = 9.0f;
    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;
    std::unique_ptr<juce::TextButton> pageButtons[6];
    std::unique_ptr<juce::TextButton> formatButtons[3];
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::TextButton> selectAllButton;
    std::unique_ptr<panel_eula> eulaPanel;
    std::unique_ptr<panel_support> supportPanel;
    std::unique_ptr<panel_settings> settingsPanel;
    std::unique_ptr<panel_changelog> changelogPanel;
    std::unique_ptr<juce::Label> helpLabel;
    std::unique_ptr<juce::Drawable> formatIcons[3];
    std::unique_ptr<juce::Drawable> installIcon;
    std::unique_ptr<juce::Drawable> logoIcon;
    std::unique_ptr<juce::Drawable> warningIcon;
    juce::URL productPageUrl;
    juce::URL manualUrl;
    juce::File settingsFolder;
    bool shiftHeld = false;
    bool installDone = false;
    // Names of the formats that the last INSTALL could not handle; the final
    // screen says so instead of claiming success.
    juce::StringArray failedFormats;
    bool formatSelected[3] = { false, false, false };
    // How long INSTALL waits for another copy of the installer to finish.
    juce::RelativeTime installLockWait = juce::RelativeTime::seconds (60);
    juce::File formatFolders[3];

private:
    void openPage (const juce::String& name);
    void onPathChanged (const juce::String& key, const juce::String& path);
    void installSelectedFormats();
    void paintFinalScreen (juce::Graphics&, float u);
    void paintFormatTiles (juce::Graphics&, float u);

    const dravel::SystemFolders systemFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

#pragma once

#include "panels/PanelFrame.h"

#include <functional>
#include <vector>

// The three install folders, one row per format: the folder the shared settings
// file holds, and a BROWSE button that picks another. A pick is shown, written
// back to the file and handed to the main view.
class panel_settings : public dravel::PanelFrame
{
public:
    using PathChangedCallback = std::function<void (const juce::String& key, const juce::String& path)>;
    using ChooserCallback = std::function<void (const juce::FileChooser&)>;

    struct FolderRow
    {
        juce::String label;
        juce::String key;
    };

    panel_settings (const juce::File& settingsFile, PathChangedCallback onPathChanged);
    ~panel_settings() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    /** Takes a folder picked for a row: shown, written to the settings file and
        handed on. An empty result (a cancelled dialog) changes nothing. */
    void applyPick (int row, const juce::File& result);

    juce::File settingsFile;
    PathChangedCallback onPathChanged;
    juce::Array<FolderRow> rows;
    std::vector<std::unique_ptr<juce::TextEditor>> pathEditors;
    std::vector<std::unique_ptr<juce::TextButton>> browseButtons;
    std::unique_ptr<juce::FileChooser> chooser;

    // Opens the chooser's dialog; by default launchAsync. Tests replace it, so
    // that no dialog opens, and drive the callback themselves.
    std::function<void (juce::FileChooser&, int flags, ChooserCallback)> launchChooser;

    // What the latest BROWSE click asked its chooser for (a chooser can't tell).
    juce::String lastChooserTitle;
    juce::File lastChooserStart;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_settings)
};

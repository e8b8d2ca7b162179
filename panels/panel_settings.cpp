#include "panels/panel_settings.h"

#include "look_and_feel/Palette.h"
#include "main_view/SettingsFile.h"

#include <cstdlib>

panel_settings::panel_settings (const juce::File& file, PathChangedCallback callback)
    : settingsFile (file),
      onPathChanged (std::move (callback)),
      launchChooser ([] (juce::FileChooser& fc, int chooserFlags, ChooserCallback onResult)
                     {
                         fc.launchAsync (chooserFlags, std::move (onResult));
                     })
{
    rows.add ({ "VST3", "VST3_Path" });
    rows.add ({ "CLAP", "CLAP_Path" });
    rows.add ({ "AAX", "AAX_Path" });

    // Read once; the fields keep what the file held at this moment, and nothing
    // else of it is kept.
    const auto document = dravel::SettingsFile::read (settingsFile);

    createCloseButton();

    for (int i = 0; i < rows.size(); ++i)
    {
        auto field = std::make_unique<juce::TextEditor>();
        field->setReadOnly (true);
        field->setCaretVisible (false);
        field->setColour (juce::TextEditor::backgroundColourId, iconInk);
        field->setColour (juce::TextEditor::outlineColourId, mutedText.withAlpha ((juce::uint8) 0x4C));
        field->setColour (juce::TextEditor::textColourId, mutedText);

        // As stored: a path that went through juce::File would come back normalised.
        field->setText (document != nullptr ? document->getStringAttribute (rows[i].key) : juce::String(), false);
        field->applyColourToAllText (mutedText);
        addAndMakeVisible (*field);
        pathEditors.push_back (std::move (field));

        auto browse = std::make_unique<juce::TextButton>();
        browse->setName ("BROWSE" + juce::String (i));
        browse->setAlpha (0.0f);
        browse->addListener (this);
        addAndMakeVisible (*browse);
        browseButtons.push_back (std::move (browse));
    }
}

panel_settings::~panel_settings() = default;

void panel_settings::resized()
{
    const auto u = layoutUnit;

    placeCloseButton();

    const auto rowHeight = juce::roundToInt (5.0f * u);
    const auto rowStep = 1.5f * u + 5.0f * u;

    // Rows are placed from a running float total, rounded per row; rounding the
    // step instead would let the rows drift apart at some widths.
    auto top = 16.0f * u;

    for (size_t i = 0; i < pathEditors.size(); ++i)
    {
        const auto y = juce::roundToInt (top);
        pathEditors[i]->setBounds (juce::roundToInt (22.0f * u), y, juce::roundToInt (56.0f * u), rowHeight);
        browseButtons[i]->setBounds (juce::roundToInt (80.0f * u), y, juce::roundToInt (16.0f * u), rowHeight);
        top += rowStep;
    }
}

void panel_settings::paint (juce::Graphics& g)
{
    const auto u = layoutUnit;

    paintFrame (g, "SETTINGS");

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& field = *pathEditors[(size_t) i];
        const auto& browse = *browseButtons[(size_t) i];

        g.setColour (mutedText);
        g.setFont (2.5f * u);
        g.drawText (rows[i].label,
                    juce::Rectangle<float> (4.0f * u, (float) field.getY(), 16.0f * u, (float) field.getHeight()),
                    juce::Justification::centredLeft, true);

        const auto area = browse.getBounds().toFloat();
        g.setColour (buttonFill (browse));
        g.fillRoundedRectangle (area, 0.5f * u);

        g.setColour (darkBackground);
        g.drawText ("BROWSE", area, juce::Justification::centred, true);
    }

    g.setColour (mutedText.withAlpha ((juce::uint8) 0xB2));
    g.setFont (2.5f * u);
    g.drawFittedText ("Destinations used by all Morvane installers. Please note that each format defaults to the "
                      "'correct' destination as determined by the entity in charge of that format. We recommend "
                      "leaving these paths as-is. Otherwise, your mileage can and will vary.",
                      { juce::roundToInt (4.0f * u), juce::roundToInt (50.0f * u),
                        juce::roundToInt (92.0f * u), juce::roundToInt (20.0f * u) },
                      juce::Justification::topLeft, 3, 0.0f);
}

void panel_settings::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "X")
    {
        closePanel();
        return;
    }

    if (name.substring (0, 6) != "BROWSE")
        return;

    const auto row = std::atoi (name.substring (6).toRawUTF8());

    // The field shows the file's text as stored; as at start-up, only a full
    // path names a folder, never one taken relative to the working folder.
    const auto shown = dravel::SettingsFile::folderOf (pathEditors[(size_t) row]->getText());
    lastChooserStart = shown.isDirectory() ? shown : juce::File();
    lastChooserTitle = "Choose the " + rows[row].label + " install folder";

    // The new chooser exists before the old one goes; destroying the old one
    // drops any result it still had pending.
    chooser = std::make_unique<juce::FileChooser> (lastChooserTitle, lastChooserStart, "");

    ChooserCallback onBrowseResult = [this, row] (const juce::FileChooser& finished)
    {
        applyPick (row, finished.getResult());
    };

    launchChooser (*chooser,
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                   std::move (onBrowseResult));
}

void panel_settings::applyPick (int row, const juce::File& result)
{
    if (result == juce::File())
        return;

    const auto path = result.getFullPathName();
    const auto key = rows.getReference (row).key;

    // Shown first, whatever becomes of the file.
    pathEditors[(size_t) row]->setText (path, false);

    // A missing or malformed file is left alone, and a failed write is not
    // reported: the pick still holds for the rest of the run.
    dravel::SettingsFile::setKey (settingsFile, key, path);

    if (onPathChanged)
        onPathChanged (key, path);
}

#include "main_view/MainComponent.h"

#include "BuildSettings.h"
#include "look_and_feel/Palette.h"
#include "main_view/HitArea.h"
#include "main_view/NameTables.h"

namespace
{
    const juce::String installerVersion ("1.3.0");
}

MainComponent::MainComponent()
    : MainComponent (dravel::SystemFolders::forThisMachine())
{
}

MainComponent::MainComponent (const dravel::SystemFolders& folders)
    : systemFolders (folders)
{
    platformSuffix = " for Windows";

    const auto commonFiles = systemFolders.installRoot;
    formatFolders[1] = commonFiles.getChildFile ("CLAP");
    formatFolders[0] = commonFiles.getChildFile ("VST3");
    formatFolders[2] = commonFiles.getChildFile ("Avid/Audio/Plug-Ins");

    productName = displayProductName ("Orvik");
    productVersion = "1.4.0";

    productPageUrl = juce::URL (dravel::build::productPageUrl);
    manualUrl = juce::URL (dravel::build::manualUrl);

    settingsFolder = systemFolders.commonApplicationData.getChildFile ("Morvane");

    for (int i = 0; i < 6; ++i)
        dravel::HitArea::create (pageButtons[i], pageNames[i], *this, *this);

    for (int i = 0; i < 3; ++i)
    {
        formatSelected[i] = formatFolders[i].getChildFile (productName + formatExtensions[i]).exists();
        dravel::HitArea::create (formatButtons[i], formatNames[i], *this, *this);
    }

    dravel::HitArea::create (installButton, "INSTALL", *this, *this);
    dravel::HitArea::create (selectAllButton, "SELECT_ALL", *this, *this);

    helpLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, mutedText.withAlpha ((juce::uint8) 0x80));
    helpLabel->setText (installerVersion, juce::dontSendNotification);

    setSize (600, 600);
}

MainComponent::~MainComponent()
{
    // Left behind by the maker's older installers; never written by this one.
    const auto script = systemFolders.temporary.getChildFile ("script.sh");

    if (script.existsAsFile())
        script.deleteFile();
}

juce::String MainComponent::displayProductName (const juce::String& name)
{
    return name.replaceFirstOccurrenceOf ("_", " ");
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (darkBackground);
}

void MainComponent::resized()
{
    const auto u = (float) getWidth() * 0.01f;
    layoutUnit = u;

    // Every coordinate is one single-precision expression rounded once, so
    // sums are formed in float before rounding (ties go to even).
    const auto round = [] (float value) { return juce::roundToInt (value); };

    for (int i = 0; i < 6; ++i)
    {
        const auto column = (float) (i / 2);
        const auto row = (float) (i % 2);
        pageButtons[i]->setBounds (round (column * (17.0f * u) + 4.0f * u),
                                   round (row * (5.0f * u) + 74.0f * u),
                                   round (16.0f * u),
                                   round (4.0f * u));
    }

    installButton->setBounds (round (86.0f * u), round (73.5f * u), round (10.0f * u), round (10.0f * u));
    selectAllButton->setBounds (round (77.0f * u), round (22.0f * u), round (19.0f * u), round (5.0f * u));

    formatButtons[0]->setBounds (round (4.0f * u), round (30.0f * u), round (45.0f * u), round (10.0f * u));
    formatButtons[1]->setBounds (round (51.0f * u), round (30.0f * u), round (45.0f * u), round (10.0f * u));
    formatButtons[2]->setBounds (round (4.0f * u), round (42.0f * u), round (45.0f * u), round (10.0f * u));

    helpLabel->setBounds (round (4.0f * u), round (90.0f * u), round (92.0f * u), round (3.0f * u));
}

void MainComponent::buttonClicked (juce::Button*)
{
}

void MainComponent::buttonStateChanged (juce::Button*)
{
}

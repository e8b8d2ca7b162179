/*
 * The installer's main window: the constructor fixes each format's install folder, lets the
 * settings file adjust them, ticks the formats already installed and creates hit areas that are
 * told apart only by name. resized derives one layout unit from the width and places every hit
 * area from it, and paint draws the whole window from that same unit. buttonClicked routes a click
 * by the button's name to a page, a tile toggle, select-all or the install run.
 * installSelectedFormats takes a machine-wide lock, installs or uninstalls each ticked format
 * depending on whether Shift is held, and then swaps the tiles for a final screen listing any
 * failures.
 */
#include "main_view/MainComponent.h"

#include "BinaryData.h"
#include "BuildSettings.h"
#include "look_and_feel/Palette.h"
#include "main_view/EulaText.h"
#include "main_view/FormatState.h"
#include "main_view/HitArea.h"
#include "main_view/InstallEngine.h"
#include "main_view/NameTables.h"
#include "main_view/SettingsFile.h"
#include "platform/DesktopLinks.h"
#include "platform/FolderHandle.h"
#include "platform/MachineLock.h"

#include <algorithm>

namespace
{
    // The installer's own version, drawn under its name at the top right of the window and shown
    // in the help line until a hint replaces it.
    const juce::String installerVersion ("1.3.0");

    // One embedded bundle archive: a pointer into the binary data and its byte count, which
    // installSelectedFormats widens to size_t for InstallEngine::install.
    struct Archive
    {
        const char* data;
        int size;
    };

    // Index-aligned with the formats: VST3, CLAP, AAX.
    const Archive archives[] = {
        { BinaryData::vst3_zip, BinaryData::vst3_zipSize },
        { BinaryData::clap_zip, BinaryData::clap_zipSize },
        { BinaryData::aax_zip, BinaryData::aax_zipSize },
    };

    std::unique_ptr<juce::Drawable> loadPicture (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }

    // Icons are stored black; the black is swapped for iconInk once at load, so later recolourings
    // (see paintFinalScreen) swap iconInk, not black.
    std::unique_ptr<juce::Drawable> loadInkedPicture (const char* data, int size)
    {
        auto picture = loadPicture (data, size);
        picture->replaceColour (juce::Colours::black, iconInk);
        return picture;
    }

    // Puts a newly built panel in its slot, which destroys the panel held
    // there before once the slot has the new one, lays it over the whole view
    // and keeps it in front. prepare runs once the panel has the view's layout
    // unit and before its first layout.
    template <typename Panel, typename Prepare>
    void host (juce::Component& view, float layoutUnit, std::unique_ptr<Panel>& slot,
               std::unique_ptr<Panel> panel, Prepare&& prepare)
    {
        // Assigning to the slot destroys any panel it held before; the new one is added and given
        // the layout unit before prepare, so prepare can read it.
        slot = std::move (panel);
        view.addAndMakeVisible (*slot);
        slot->layoutUnit = layoutUnit;
        prepare (*slot);
        // setBounds comes after prepare, so the panel's first layout already sees the fields that
        // prepare filled in, such as the support panel's product name.
        slot->setBounds (view.getBounds());
        slot->setAlwaysOnTop (true);
    }

    template <typename Panel>
    void host (juce::Component& view, float layoutUnit, std::unique_ptr<Panel>& slot, std::unique_ptr<Panel> panel)
    {
        host (view, layoutUnit, slot, std::move (panel), [] (Panel&) {});
    }

    // Held panels, shown or closed, follow the view's size; the release notes
    // keep the layout they were opened with.
    template <typename Panel>
    void refit (juce::Component& view, float layoutUnit, const std::unique_ptr<Panel>& panel)
    {
        // A page never opened leaves its slot empty, so there is nothing to refit.
        if (panel == nullptr)
            return;

        panel->layoutUnit = layoutUnit;
        panel->setBounds (view.getBounds());
        panel->setAlwaysOnTop (true);
    }

    juce::Colour withAlpha (juce::Colour colour, juce::uint8 alpha)
    {
        return colour.withAlpha (alpha);
    }

    // A button's fill follows its pressed and hovered states through HitArea::fill, so both state
    // changes show on the next repaint.
    juce::Colour buttonFill (const juce::Button& button)
    {
        return dravel::HitArea::fill (button.isMouseButtonDown(), button.isMouseOver());
    }
}

MainComponent::MainComponent()
    : MainComponent (dravel::SystemFolders::forThisMachine())
{
}

MainComponent::MainComponent (const dravel::SystemFolders& folders)
    : systemFolders (folders)
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);

    formatIcons[0] = loadInkedPicture (BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize);
    formatIcons[1] = loadInkedPicture (BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize);
    formatIcons[2] = loadInkedPicture (BinaryData::icon_aax_svg, BinaryData::icon_aax_svgSize);
    installIcon = loadInkedPicture (BinaryData::icon_install_svg, BinaryData::icon_install_svgSize);
    logoIcon = loadPicture (BinaryData::logo_morvane_svg, BinaryData::logo_morvane_svgSize);
    warningIcon = loadPicture (BinaryData::icon_warning_svg, BinaryData::icon_warning_svgSize);

    // Appended to the version line in the header.
    platformSuffix = " for Windows";

    const auto commonFiles = systemFolders.installRoot;
    // Indices match formatNames, formatIcons and the archives table: 0 VST3, 1 CLAP, 2 AAX.
    formatFolders[1] = commonFiles.getChildFile ("CLAP");
    formatFolders[0] = commonFiles.getChildFile ("VST3");
    formatFolders[2] = commonFiles.getChildFile ("Avid/Audio/Plug-Ins");

    productName = displayProductName ("Orvik");
    productVersion = "1.4.0";

    productPageUrl = juce::URL (dravel::build::productPageUrl);
    manualUrl = juce::URL (dravel::build::manualUrl);

    settingsFolder = systemFolders.commonApplicationData.getChildFile ("Morvane");

    // Runs after the default folders are set and before isInstalled reads them below, so the
    // starting ticks reflect the folders the settings file leaves in formatFolders.
    dravel::SettingsFile::applyAtStartup (settingsFolder, formatFolders);

    // Each page hit area carries its entry from pageNames as its name, which is what buttonClicked
    // and helpTextFor match on.
    for (int i = 0; i < 6; ++i)
        dravel::HitArea::create (pageButtons[i], pageNames[i], *this, *this);

    for (int i = 0; i < 3; ++i)
    {
        // A format already installed starts ticked, so a plain INSTALL click updates every bundle
        // already present.
        formatSelected[i] = dravel::FormatState::isInstalled (formatFolders[i], productName, i);
        dravel::HitArea::create (formatButtons[i], formatNames[i], *this, *this);
    }

    dravel::HitArea::create (installButton, "INSTALL", *this, *this);
    dravel::HitArea::create (selectAllButton, "SELECT_ALL", *this, *this);

    helpLabel = std::make_unique<juce::Label>();
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, withAlpha (mutedText, 0x80));
    helpLabel->setText (installerVersion, juce::dontSendNotification);

    // setSize triggers resized, which dereferences every button and the help label, so all of them
    // must exist by this line; at 600 wide the layout unit becomes 6.
    setSize (600, 600);
}

MainComponent::~MainComponent()
{
    // Left behind by the maker's older installers; never written by this one.
    const auto script = systemFolders.temporary.getChildFile ("script.sh");

    // Only an existing file is deleted; a missing one is skipped.
    if (script.existsAsFile())
        script.deleteFile();
}

juce::String MainComponent::displayProductName (const juce::String& name)
{
    // Only the first underscore changes: "A_B_C" becomes "A B_C", and "Orvik" is unchanged.
    return name.replaceFirstOccurrenceOf ("_", " ");
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // Every size here scales with u, a hundredth of the width set by resized: at 600 pixels u is
    // 6, so the product name is drawn 54 pixels high.
    const auto u = layoutUnit;
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();

    g.fillAll (darkBackground);

    g.setColour (accentBlue);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 100.0f * u, u));

    g.setColour (withAlpha (mutedText, 0x80));
    // Three dots at the bottom right corner: at 600 by 600 with u 6, dot is (588, 588), and the
    // others sit at (588, 576) and (576, 588).
    const juce::Point<float> dot (W - 1.5f * u - 0.5f * u, H - 1.5f * u - 0.5f * u);
    g.fillEllipse (dot.x, dot.y, u, u);
    g.fillEllipse (dot.x, dot.y - 2.0f * u, u, u);
    g.fillEllipse (dot.x - 2.0f * u, dot.y, u, u);

    g.setFont (juce::Font (lookAndFeel.regularTypeface));

    const juce::Rectangle<float> header (4.0f * u, 8.0f * u, W, 12.0f * u);
    g.setColour (mutedText);
    g.setFont (9.0f * u);
    g.drawText (productName.toUpperCase() + " DEMO", header, juce::Justification::topLeft, true);

    g.setFont (4.0f * u);
    g.setColour (withAlpha (mutedText, 0x80));
    g.drawText ("Version " + productVersion + platformSuffix, header, juce::Justification::bottomLeft, true);

    // The logo is black at rest and shown light; recoloured only for this drawing.
    logoIcon->replaceColour (juce::Colours::black, brightText);
    logoIcon->drawWithin (g, { 4.0f * u, 2.5f * u, 26.7f * u, 3.7f * u },
                          juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    // The swap back restores black, so the next paint finds black to recolour again; without it
    // the second paint would draw the logo in the dark ink.
    logoIcon->replaceColour (brightText, juce::Colours::black);

    g.setColour (withAlpha (mutedText, 0x80));
    g.setFont (3.0f * u);
    g.drawSingleLineText ("DRAVEL", (int) (75.0f * u), (int) (4.0f * u), juce::Justification::left);
    g.setFont (2.0f * u);
    g.drawSingleLineText ("v" + installerVersion, (int) (75.0f * u), (int) (6.0f * u), juce::Justification::left);

    g.setColour (mutedText);
    g.setFont (4.0f * u);
    g.drawSingleLineText ("FORMATS", (int) (4.0f * u), (int) (26.0f * u), juce::Justification::left);
    g.fillRect (juce::Rectangle<float> (4.0f * u, 27.5f * u, 92.0f * u, 0.25f * u));
    g.drawSingleLineText ("EXTRAS", (int) (4.0f * u), (int) (70.0f * u), juce::Justification::left);
    g.fillRect (juce::Rectangle<float> (4.0f * u, 71.5f * u, 92.0f * u, 0.25f * u));

    g.setFont (2.25f * u);
    // Page buttons are transparent hit areas, so their face and label are drawn here from each
    // button's bounds and state.
    for (int i = 0; i < 6; ++i)
    {
        const auto r = pageButtons[i]->getBounds().toFloat();
        g.setColour (buttonFill (*pageButtons[i]));
        g.fillRoundedRectangle (r, 0.5f * u);
        g.setColour (darkBackground);
        g.drawText (pageNames[i], r, juce::Justification::centred, true);
    }

    {
        const auto r = installButton->getBounds().toFloat();
        g.setColour (buttonFill (*installButton));
        g.fillRoundedRectangle (r, u);
        installIcon->drawWithin (g, r.reduced (1.5f * u), juce::RectanglePlacement::centred, 1.0f);
        g.setColour (mutedText);
        // The label follows shiftHeld, which modifierKeysChanged updates and repaints, so the user
        // sees which action a click will run before clicking.
        g.drawText (shiftHeld ? "UNINSTALL" : "INSTALL", r.withY (r.getY() + 3.5f * u),
                    juce::Justification::centredBottom, true);
    }

    // Once installSelectedFormats sets installDone, the final screen takes the tiles' place.
    if (installDone)
        paintFinalScreen (g, u);
    else
        paintFormatTiles (g, u);
}

void MainComponent::paintFinalScreen (juce::Graphics& g, float u)
{
    const juce::Rectangle<float> area (4.0f * u, 28.0f * u, 92.0f * u, 38.0f * u);
    // At u 6 the area is 552 by 228, and reducing it by 72 on every side leaves a 408 by 84 box
    // for the picture.
    const auto pictureArea = area.reduced (12.0f * u);

    if (failedFormats.isEmpty())
    {
        // The install icon is borrowed in green for success and put back to iconInk, so the
        // INSTALL button keeps its own colour on later paints.
        installIcon->replaceColour (iconInk, accentGreen);
        installIcon->drawWithin (g, pictureArea, juce::RectanglePlacement::centred, 1.0f);
        installIcon->replaceColour (accentGreen, iconInk);
    }
    else
    {
        warningIcon->drawWithin (g, pictureArea, juce::RectanglePlacement::centred, 1.0f);
    }

    g.setFont (juce::Font (lookAndFeel.regularTypeface).withHeight (8.0f * u));
    g.setColour (failedFormats.isEmpty() ? brightText : accentOrange);
    g.drawText (failedFormats.isEmpty() ? juce::String ("SUCCESS!") : "FAILED: " + failedFormats.joinIntoString (", "),
                area, juce::Justification::centredBottom, true);
}

void MainComponent::paintFormatTiles (juce::Graphics& g, float u)
{
    {
        const auto r = selectAllButton->getBounds().toFloat();
        const auto pressed = selectAllButton->isMouseButtonDown();
        g.setFont (2.7f * u);
        g.setColour (pressed ? accentGreen : withAlpha (mutedText, 0x1A));
        g.fillRoundedRectangle (r, u);
        g.setColour (pressed ? iconInk : mutedText);
        g.drawText ("SELECT ALL", r, juce::Justification::centred, true);
    }

    for (int i = 0; i < 3; ++i)
    {
        // The state is read afresh on each paint, so a folder changed in the settings panel shows
        // its bundle's status at the next repaint.
        const auto state = dravel::FormatState::read (formatFolders[i], productName, productVersion, i);
        const auto r = formatButtons[i]->getBounds().toFloat();
        const auto hovered = formatButtons[i]->isMouseOver();

        // Installed tiles are blue, or orange when the bundle needs an update; hovering raises the
        // alpha from 0xE6 to fully opaque.
        if (state.installed)
            g.setColour (withAlpha (state.needsUpdate ? accentOrange : accentBlue, hovered ? 0xFF : 0xE6));
        else
            g.setColour (withAlpha (mutedText, hovered ? 0x80 : 0x59));

        g.fillRoundedRectangle (r, u);

        // The yellow outline marks a tile ticked for the next INSTALL click.
        if (formatSelected[i])
        {
            g.setColour (accentYellow);
            g.drawRoundedRectangle (r, u, 0.5f * u);
        }

        // The text box keeps its full width after the shift past the icon, so
        // long texts run on towards the tile's right edge before they shorten.
        g.setColour (darkBackground);
        const auto text = r.reduced (1.5f * u).translated (10.0f * u, 0.0f);
        g.setFont (2.975f * u);
        g.drawText (formatNames[i], text, juce::Justification::topLeft, true);
        g.setFont (2.55f * u);
        g.drawText (state.statusText, text, juce::Justification::bottomLeft, true);

        formatIcons[i]->drawWithin (g, r.withWidth (10.0f * u).reduced (u), juce::RectanglePlacement::centred, 1.0f);
    }
}

//==============================================================================
void MainComponent::resized()
{
    // With a 600 pixel width u is 6; paint reads the stored layoutUnit, so the two always agree
    // after a resize.
    const auto u = (float) getWidth() * 0.01f;
    layoutUnit = u;

    // Every coordinate is one single-precision expression rounded once, so
    // sums are formed in float before rounding (ties go to even).
    const auto round = [] (float value) { return juce::roundToInt (value); };

    for (int i = 0; i < 6; ++i)
    {
        // Six page buttons in three columns of two: index 3 gives column 1 and row 1, so at u 6
        // its bounds are x 126, y 474, 96 wide and 24 high.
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

    helpLabel->setFont (juce::Font (lookAndFeel.regularTypeface).withHeight (3.0f * u));
    helpLabel->setBounds (round (4.0f * u), round (90.0f * u), round (92.0f * u), round (3.0f * u));

    // The change log panel is left out, so it keeps the layout it was opened with.
    refit (*this, u, eulaPanel);
    refit (*this, u, supportPanel);
    refit (*this, u, settingsPanel);
}

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    // Page names are checked first, then the format names, then INSTALL and SELECT_ALL; a name
    // matching none of them does nothing.
    if (pageNames.contains (name))
    {
        openPage (name);
        return;
    }

    for (int i = 0; i < 3; ++i)
    {
        if (name == formatNames[i])
        {
            formatSelected[i] = ! formatSelected[i];
            repaint();
            return;
        }
    }

    if (name == "INSTALL")
    {
        installSelectedFormats();
    }
    else if (name == "SELECT_ALL")
    {
        // Ticks all three formats; it never unticks, so a second click changes nothing.
        for (auto& selected : formatSelected)
            selected = true;

        repaint();
    }
}

void MainComponent::openPage (const juce::String& name)
{
    if (name == "EULA")
    {
        // Each click builds a new panel, and host destroys the one held before.
        host (*this, layoutUnit, eulaPanel, std::make_unique<panel_eula> (eulaText));
    }
    else if (name == "WEBSITE")
    {
        dravel::DesktopLinks::open (productPageUrl);
    }
    else if (name == "MANUAL")
    {
        dravel::DesktopLinks::open (manualUrl);
    }
    else if (name == "SUPPORT")
    {
        host (*this, layoutUnit, supportPanel, std::make_unique<panel_support>(),
              [this] (panel_support& panel)
              {
                  panel.productName = productName;
                  panel.productVersion = productVersion;
              });
    }
    else if (name == "SETTINGS")
    {
        // The panel reports each folder the user picks through onPathChanged; the panel lives in
        // settingsPanel, owned by this view.
        host (*this, layoutUnit, settingsPanel,
              std::make_unique<panel_settings> (dravel::SettingsFile::locate (settingsFolder),
                                                [this] (const juce::String& key, const juce::String& path)
                                                { onPathChanged (key, path); }));
    }
    else if (name == "CHANGES")
    {
        // The release notes are rebuilt from the embedded change log each time the page opens.
        const auto notes = juce::String::createStringFromData (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize);
        host (*this, layoutUnit, changelogPanel, std::make_unique<panel_changelog> (notes, productName));
    }
}

void MainComponent::onPathChanged (const juce::String& key, const juce::String& path)
{
    // The folder is taken as picked, neither created nor tested: the tiles
    // show what lies there at the next paint.
    const auto format = dravel::SettingsFile::formatIndexForKey (key);

    // An unknown key gives a negative index and changes no folder, but the view is repainted all
    // the same.
    if (format >= 0)
        formatFolders[format] = juce::File (path);

    repaint();
}

void MainComponent::installSelectedFormats()
{
    juce::StringArray failed;

    // Another copy of the installer at work in the same folders would take
    // this one's work folders for leftovers, so one click's work, from its
    // first format to its last, waits for that copy to finish; a copy that
    // takes too long fails every ticked format without touching anything.
    std::optional<dravel::MachineLock> lock;

    // The lock is taken only when a format is ticked, so a click with nothing ticked neither waits
    // nor touches anything.
    if (std::any_of (std::begin (formatSelected), std::end (formatSelected), [] (bool ticked) { return ticked; }))
        lock.emplace ("Dravel-" + productName, systemFolders.locks, installLockWait);

    // The window is frozen while the click's work runs, so files that a
    // scanner or a host keeps busy are waited for a few seconds in all, not
    // a few seconds each, and at most as long again for undoing: putting
    // back what a failed step moved, and clearing each install's staging
    // folder away.
    const dravel::FolderHandle::SharedPatience patience;

    for (int i = 0; i < 3; ++i)
    {
        if (! formatSelected[i])
            continue;

        const auto bundleName = productName + formatExtensions[i];
        // lock is dereferenced only for a ticked format, which means it was emplaced above; when
        // it is not held, the && skips the engine entirely and the format counts as failed.
        // shiftHeld at the moment of the click decides between uninstall and install.
        const auto handled = lock->isHeld()
                          && (shiftHeld ? dravel::InstallEngine::uninstall (formatFolders[i], bundleName)
                                        : dravel::InstallEngine::install (formatFolders[i], bundleName,
                                                                          archives[i].data, (size_t) archives[i].size));
        if (! handled)
            failed.add (formatNames[i]);

        // Every ticked format is unticked whatever the outcome, so a later run starts from an
        // empty selection.
        formatSelected[i] = false;
    }

    // The failed list replaces any earlier one; an empty list makes the final screen report
    // success.
    failedFormats = failed;
    installDone = true;

    // Hiding the tiles, select-all and install leaves only the page buttons able to take clicks on
    // the final screen.
    for (auto& formatButton : formatButtons)
        formatButton->setVisible (false);

    selectAllButton->setVisible (false);
    installButton->setVisible (false);
    repaint();
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Shift, Ctrl, Alt and the macOS-only flag; mouse buttons are masked off.
    const auto bits = modifiers.getRawFlags() & 0xF;
    // XOR leaves a bit set only where a key changed: going from no modifiers to Shift alone gives
    // 1, so shiftHeld turns true and the view repaints.
    const auto changed = bits ^ lastModifierFlags;

    if ((changed & 1) != 0)
    {
        shiftHeld = (bits & 1) != 0;
        repaint();
    }

    // A change to Ctrl, Alt or the fourth flag only repaints; one repaint is asked for each such
    // bit that changed.
    for (const auto bit : { 2, 4, 8 })
        if ((changed & bit) != 0)
            repaint();

    // Stored so the next call compares against these keys rather than against all keys released.
    lastModifierFlags = bits;
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    // Leaving a button clears the help line; hovering a button without a hint, such as SELECT_ALL,
    // leaves whatever text was there.
    if (! button->isMouseOver())
        helpLabel->setText ({}, juce::dontSendNotification);
    else if (const auto hint = helpTextFor (button->getName()))
        helpLabel->setText (*hint, juce::dontSendNotification);
}

std::optional<juce::String> MainComponent::helpTextFor (const juce::String& buttonName) const
{
    static const std::pair<const char*, const char*> pageHints[] = {
        { "EULA", "Click to read End-User License Agreement" },
        { "MANUAL", "Click to open product manual in your web browser" },
        { "WEBSITE", "Click to open product page on the Morvane website" },
        { "SUPPORT", "Email and Discord support" },
        { "SETTINGS", "Click to set the install folder for each format" },
        { "CHANGES", "Click to view release notes" },
    };

    // The six page hints are matched first by exact button name.
    for (const auto& [page, hint] : pageHints)
        if (buttonName == page)
            return juce::String (hint);

    // Existence alone decides: an up-to-date bundle is offered an update too.
    for (int i = 0; i < 3; ++i)
        if (buttonName == formatNames[i])
            return dravel::FormatState::isInstalled (formatFolders[i], productName, i)
                       ? "Select to update " + buttonName + " to " + productVersion
                       : "Select to install " + buttonName;

    // The hint names both actions, since the same button uninstalls while Shift is held.
    if (buttonName == "INSTALL")
        return juce::String ("Click to install selected. Shift-click to uninstall selected");

    return std::nullopt;
}

#include "app/mv_installerApplication.h"

#include "main_view/MainComponent.h"

mv_installerApplication::~mv_installerApplication() = default;

const juce::String mv_installerApplication::getApplicationName()
{
    return "mv_installer";
}

const juce::String mv_installerApplication::getApplicationVersion()
{
    return "1.3.0";
}

bool mv_installerApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void mv_installerApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void mv_installerApplication::shutdown()
{
    mainWindow = nullptr;
}

void mv_installerApplication::anotherInstanceStarted (const juce::String&)
{
}

void mv_installerApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
// The window is built before the main view installs its look-and-feel, so its
// own background comes from JUCE's default one; the view covers it anyway.
mv_installerApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name,
                      juce::Desktop::getInstance().getDefaultLookAndFeel()
                          .findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);

    // JUCE 7 hands out a constrainer only once resize limits are set; these
    // are its default constrainer's own limits (the minimum must be positive).
    setResizeLimits (1, 1, 0x3fffffff, 0x3fffffff);
    getConstrainer()->setFixedAspectRatio (1.0);

    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

mv_installerApplication::MainWindow::~MainWindow() = default;

void mv_installerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

#include "look_and_feel/CustomLookAndFeel.h"

#include "look_and_feel/Palette.h"

#include <BinaryData.h>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
#if JUCE_WINDOWS
// The full name (name id 4) that GDI reads from the Windows records of the font that
// its font mapper picks for faceName, or an empty string when it picks none. (GDI calls
// that name otmpFaceName; its otmpFullName is the unique id, name id 3.)
juce::String fullNameGdiPicksFor (const juce::String& faceName)
{
    LOGFONTW request {};
    request.lfHeight = -64;
    request.lfWeight = FW_NORMAL;
    request.lfCharSet = DEFAULT_CHARSET;
    request.lfOutPrecision = OUT_OUTLINE_PRECIS;
    faceName.copyToUTF16 (request.lfFaceName, sizeof (request.lfFaceName));

    juce::String fullName;
    auto dc = CreateCompatibleDC (nullptr);
    auto font = CreateFontIndirectW (&request);

    if (dc != nullptr && font != nullptr)
    {
        auto previous = SelectObject (dc, font);
        auto size = GetOutlineTextMetricsW (dc, 0, nullptr);

        if (size >= sizeof (OUTLINETEXTMETRICW))
        {
            juce::HeapBlock<char> buffer (size, true);
            auto metrics = reinterpret_cast<OUTLINETEXTMETRICW*> (buffer.getData());

            if (GetOutlineTextMetricsW (dc, size, metrics) != 0)
            {
                // The name's field holds an offset from the start of the structure.
                auto offset = (size_t) reinterpret_cast<std::uintptr_t> (metrics->otmpFaceName);

                if (offset > 0 && offset < size)
                    fullName = juce::String (reinterpret_cast<const wchar_t*> (buffer.getData() + offset));
            }
        }

        SelectObject (dc, previous);
    }

    if (font != nullptr)
        DeleteObject (font);

    if (dc != nullptr)
        DeleteDC (dc);

    return fullName;
}
#endif

// Loads an embedded font. On Windows JUCE registers the data with GDI but then asks GDI
// for the face by the font's first full name, which for our files is a Macintosh record
// ("Dosis Book") that GDI does not index: GDI quietly substitutes its default face. So
// there the embedded typeface is only kept alive (it holds the registration), and the
// one drawn with asks GDI for a name the Windows records give, checked by reading back
// which font GDI chose. Elsewhere the embedded typeface is drawn with directly.
juce::Typeface::Ptr loadEmbeddedTypeface (const void* data, int size,
                                          juce::Typeface::Ptr& registration,
                                          const juce::String& windowsFullName,
                                          const juce::StringArray& windowsFaceNames)
{
    registration = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

   #if JUCE_WINDOWS
    for (auto& faceName : windowsFaceNames)
        if (fullNameGdiPicksFor (faceName) == windowsFullName)
            return juce::Typeface::createSystemTypefaceFor (juce::Font (faceName, 16.0f, juce::Font::plain));
   #else
    juce::ignoreUnused (windowsFullName, windowsFaceNames);
   #endif

    return registration;
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    // By full name first; the family name alone also picks the Book cut, its weight being
    // the normal one that a plain request asks for.
    regularTypeface = loadEmbeddedTypeface (BinaryData::DosisBook_otf, BinaryData::DosisBook_otfSize,
                                            regularRegistration, "Dosis-Book", { "Dosis-Book", "Dosis" });
    semiboldTypeface = loadEmbeddedTypeface (BinaryData::DosisSemiBold_otf, BinaryData::DosisSemiBold_otfSize,
                                             semiboldRegistration, "Dosis-SemiBold", { "Dosis-SemiBold" });

    setColour (juce::PopupMenu::backgroundColourId, darkBackground);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentGreen.withAlpha ((juce::uint8) 0x80));
    setColour (juce::PopupMenu::textColourId, brightText);
    setColour (juce::PopupMenu::highlightedTextColourId, brightText);
    setColour (juce::AlertWindow::backgroundColourId, darkBackground);
    setColour (juce::AlertWindow::textColourId, mutedText);
    setColour (juce::PropertyComponent::labelTextColourId, accentGreen.withAlpha ((juce::uint8) 0x80));
    // Set twice on purpose: the later darkBackground is the one that holds.
    setColour (juce::ResizableWindow::backgroundColourId, accentGreen);
    setColour (juce::ScrollBar::thumbColourId, mutedText);
    setColour (juce::ResizableWindow::backgroundColourId, darkBackground);
    setColour (juce::TextEditor::backgroundColourId, darkBackground);
    setColour (juce::ListBox::backgroundColourId, darkBackground);
    setColour (juce::TextButton::buttonColourId, darkBackground);
    setColour (juce::Label::textColourId, brightText);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // The typefaces drawn with go before the registrations they may rest on.
    regularTypeface = nullptr;
    semiboldTypeface = nullptr;
    regularRegistration = nullptr;
    semiboldRegistration = nullptr;
}

juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // Whatever face, weight or style is asked for, the window is set in one typeface.
    return regularTypeface;
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    juce::Font font;
    font.setSizeAndStyle (30.0f, juce::Font::plain, 1.0f, 0.1f);
    return font;
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox&)
{
    g.setColour (iconInk);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font ((float) box.getHeight() * 0.7f, juce::Font::plain);
}

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
    label.setText (label.getText(), juce::dontSendNotification);
}

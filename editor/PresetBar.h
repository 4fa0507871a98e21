#pragma once

#include "plugin/ZelmarAudioProcessor.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The window's preset strip: the current preset's name (with a mark once it is edited),
    previous and next, and a menu of the factory presets, the musician's own, "Save As…",
    "Rename…" and "Delete". Loading goes through the host parameter by parameter, so a host
    that records changes can undo it in one step.
*/
class PresetBar : public juce::Component, private juce::Timer
{
public:
    explicit PresetBar (ZelmarAudioProcessor&, juce::File presetFolder = dravik::PresetLibrary::defaultFolder());
    ~PresetBar() override;

    void resized() override;

    /** What the bar asks or tells the musician. They answer later (JUCE's dialogs here run
        without modal loops); tests answer in the musician's place. */
    struct Dialogs
    {
        std::function<void (const juce::String& title, const juce::String& suggestion,
                            std::function<void (const juce::String& name)> onName)>
            askForName;
        std::function<void (const juce::String& question, std::function<void (bool yes)> onAnswer)> confirm;
        std::function<void (const juce::String& message)> tell;
    };
    Dialogs dialogs;

    //==============================================================================
    void loadFactoryPreset (int index);
    void loadUserPreset (const dravik::PresetLibrary::Entry& entry);

    /** The next (+1) or previous (-1) preset: the factory's, then the musician's, round. */
    void step (int direction);

    void saveAs();
    void renameCurrent();
    void deleteCurrent();

    /** The name as shown, with the edited mark when the settings differ from the preset's. */
    juce::String getShownName() const { return nameButton.getButtonText(); }

    /** The menu as the name opens it: the factory presets, the musician's (an unusable file
        greyed out with its problem), then "Save As…", "Rename…" and "Delete". */
    juce::PopupMenu createMenu();

    /** Shows whether the preset was edited; the bar's timer calls it. */
    void refresh();

    static constexpr const char* editedMark = " *";

private:
    void timerCallback() override { refresh(); }
    void adoptPresetRestoredByHost();
    void showMenu();
    void handleMenuChoice (int itemId);
    void save (const juce::String& name);
    void showOutcome (const juce::Result& result);
    std::optional<dravik::PresetLibrary::Entry> currentUserEntry() const;

    void askForNameWithAlert (const juce::String& title, const juce::String& suggestion,
                              std::function<void (const juce::String&)> onName);
    void confirmWithAlert (const juce::String& question, std::function<void (bool)> onAnswer);
    void tellWithAlert (const juce::String& message);

    ZelmarAudioProcessor& audioProcessor;
    dravik::PresetLibrary library;
    std::vector<dravik::PresetLibrary::Entry> menuUserPresets;

    juce::TextButton previousButton { "<" }, nextButton { ">" }, nameButton;
    std::unique_ptr<juce::AlertWindow> dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

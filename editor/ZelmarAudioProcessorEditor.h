#pragma once

#include "editor/EngagePanel.h"
#include "editor/PedalDriverPanel.h"
#include "editor/PresetBar.h"
#include "look/LookAndFeel.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The plug-in window: the pedal with its meter and its engage lamp, the voicing mode, the pedal
    travel and frequency range, the output, the electronics panel, engaging and the pedal drivers, all
    bound to the processor's parameters. While it is open it also keeps, per voicing mode, a memory
    of the pedal travel, invert and output settings inside the saved state.
*/
class ZelmarAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ZelmarAudioProcessorEditor (ZelmarAudioProcessor&);
    ~ZelmarAudioProcessorEditor() override;

    //==============================================================================
    void resized() override;

    /** A host's scale, held to one that fits a screen; it multiplies with the zoom. */
    void setScaleFactor (float newScale) override;

    /** Zooms the window to one of the five zooms, resizing it; anything else is ignored. */
    void setZoom (int percent);
    int getZoom() const noexcept { return zoomPercent; }

private:
    /** The window's designed 560 x 560 layout, which the editor scales to the zoom. Its
        background and title answer a right-click with the zoom menu. */
    class Canvas : public juce::Component
    {
    public:
        explicit Canvas (ZelmarAudioProcessorEditor&);

        void paint (juce::Graphics&) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        ZelmarAudioProcessorEditor& editor;
    };

    //==============================================================================
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    static constexpr int numElectronicsKnobs = 7;

    void timerCallback() override;

    void setUpTravelAndRangeRow (juce::Slider&, std::unique_ptr<SliderAttachment>&, juce::Label&,
                                 const char* parameterId, const char* caption);
    void layOutMainBlock (juce::Rectangle<int> block);
    void layOutElectronicsPanel (juce::Rectangle<int> panel);
    void paintPedalMeter (juce::Graphics&) const;
    void paintEngageLamp (juce::Graphics&) const;
    void paintCanvas (juce::Graphics&);
    void layOutCanvas();
    void showZoomMenu();

    void storeModeMemory (int modeIndex);
    void recallModeMemory (int modeIndex);
    void showFrequencyRangeFor (int modeIndex);

    //==============================================================================
    dravik::LookAndFeel editorLookAndFeel;
    ZelmarAudioProcessor& audioProcessor;
    Canvas canvas { *this };
    int zoomPercent = 100;

    juce::ComboBox modeBox;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    juce::Label modeLabel;

    juce::Slider pedalSlider, outputSlider, pedalLowSlider, pedalHighSlider, lowFreqSlider, highFreqSlider;
    std::unique_ptr<SliderAttachment> pedalAttachment, outputAttachment, pedalLowAttachment, pedalHighAttachment,
        lowFreqAttachment, highFreqAttachment;
    juce::Label pedalLabel, outputLabel, pedalLowLabel, pedalHighLabel, lowFreqLabel, highFreqLabel;

    juce::TextButton setLowButton { "Set Low" };
    juce::TextButton setHighButton { "Set High" };
    juce::ToggleButton invertToggle { "Invert" };
    std::unique_ptr<ButtonAttachment> invertAttachment;

    std::array<juce::Slider, numElectronicsKnobs> electronicsKnobs;
    std::array<juce::Label, numElectronicsKnobs> electronicsLabels;
    std::array<std::unique_ptr<SliderAttachment>, numElectronicsKnobs> electronicsAttachments;
    juce::Label electronicsHeader;

    PedalDriverPanel driverPanel { audioProcessor };
    EngagePanel engagePanel { audioProcessor };
    PresetBar presetBar { audioProcessor };

    float displayedPedal = 0.5f;
    int ticksToRepaintWhole = 0;
    bool wasShowing = false;
    int lastModeIndex = -1;
    juce::Rectangle<int> meterBounds, lampBounds;
    bool displayedEngaged = true;

    // The state tree the mode memory was last seen in: a host that restores a state
    // replaces the tree, and the memory must start afresh from what was restored.
    juce::ValueTree memoryTree;

    // Lets the editor's tests reach the meter area and tick the timer without a display;
    // they find the controls by component ID.
    friend struct EditorProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelmarAudioProcessorEditor)
};

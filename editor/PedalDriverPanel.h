#pragma once

#include "editor/ControllerList.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The strip of the window that chooses what moves the pedal: "Source", then the chosen
    driver's controls (the envelope's Sensitivity, Attack, Release and Direction, or the
    LFO's Rate, Sync and Shape), and the MIDI expression pedal's controller with "Learn".
*/
class PedalDriverPanel : public juce::Component
{
public:
    explicit PedalDriverPanel (ZelmarAudioProcessor&);
    ~PedalDriverPanel() override;

    void resized() override;

    /** Shows the controls of the chosen source and what the MIDI pedal has learned; the
        window's timer calls it. */
    void refresh();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    /** One control of a driver with its caption above it. */
    struct Control
    {
        juce::Label caption;
        juce::Slider slider;
        juce::ComboBox box;
        std::unique_ptr<SliderAttachment> sliderAttachment;
        std::unique_ptr<ComboBoxAttachment> boxAttachment;
        bool isChoice = false;

        juce::Component& control() { return isChoice ? static_cast<juce::Component&> (box) : slider; }
    };

    void setUpSlider (Control&, const char* parameterId, const char* caption, const char* componentId);
    void setUpChoice (Control&, const char* parameterId, const char* caption, const juce::StringArray& choices,
                      const char* componentId);
    void setUpMidiPedal();
    void layOutCells (std::initializer_list<Control*> controls, juce::Rectangle<int> row);

    ZelmarAudioProcessor& audioProcessor;

    juce::Label sourceLabel;
    juce::ComboBox sourceBox;
    std::unique_ptr<ComboBoxAttachment> sourceAttachment;

    Control sensitivity, attack, release, direction, rate, sync, shape;

    juce::Label midiPedalLabel;
    ControllerList midiPedalBox;
    juce::TextButton learnButton { "Learn" };

    int shownSource = -1;
    juce::Rectangle<int> cellsRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalDriverPanel)
};

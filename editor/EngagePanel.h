#pragma once

#include "editor/ControllerList.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The cell of the window that chooses how the wah engages: "Engage" (Always, Auto, Latch or
    Toggle), then what the choice needs: Auto's threshold and off delay, or the footswitch's
    controller with its own "Learn".
*/
class EngagePanel : public juce::Component
{
public:
    explicit EngagePanel (ZelmarAudioProcessor&);
    ~EngagePanel() override;

    void resized() override;

    /** Shows the controls of the chosen mode and what the switch has learned; the window's
        timer calls it. */
    void refresh();

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    void setUpBar (juce::Slider&, std::unique_ptr<SliderAttachment>&, const char* parameterId, const char* name,
                   const char* componentId);

    ZelmarAudioProcessor& audioProcessor;

    juce::Label caption;
    juce::ComboBox modeBox;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;

    juce::Slider thresholdBar, offDelayBar;
    std::unique_ptr<SliderAttachment> thresholdAttachment, offDelayAttachment;

    ControllerList switchBox;
    juce::TextButton learnButton { "Learn" };

    int shownMode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngagePanel)
};

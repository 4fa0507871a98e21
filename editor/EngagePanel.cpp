/*
 * Binds the engage mode, threshold and off delay to their plugin parameters, and connects the
 * footswitch to its controller list and Learn button. The children are set up once, in the
 * constructor; refresh then follows the mode parameter itself, so a change made by the host
 * switches the visible controls just as one made in the box does.
 */
#include "editor/EngagePanel.h"

#include "dsp/EngageSwitch.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"

EngagePanel::EngagePanel (ZelmarAudioProcessor& p)
    : audioProcessor (p)
{
    namespace ids = dravik::ids;

    caption.setText ("Engage", juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (caption);

    // The items have to be there before the attachment is made, because the attachment selects one
    // from the parameter's value. IDs start at 1 as JUCE keeps 0 for no selection.
    modeBox.addItemList (dravik::engageModeChoices(), 1);
    modeBox.setComponentID ("engageBox");
    addAndMakeVisible (modeBox);
    modeAttachment = std::make_unique<ComboBoxAttachment> (audioProcessor.parameters, ids::engageMode, modeBox);

    setUpBar (thresholdBar, thresholdAttachment, ids::engageThreshold, "Threshold", "thresholdBar");
    setUpBar (offDelayBar, offDelayAttachment, ids::engageDelay, "Off Delay", "offDelayBar");

    switchBox.setComponentID ("switchBox");
    switchBox.setTooltip ("Footswitch");
    switchBox.follow (audioProcessor.getFootswitch(), audioProcessor.getMidiPedal(), learnButton);
    addChildComponent (switchBox);

    learnButton.setComponentID ("switchLearnButton");
    addChildComponent (learnButton);

    refresh();
}

// A closed window can no longer show that it is learning.
EngagePanel::~EngagePanel()
{
    audioProcessor.getFootswitch().setLearning (false);
}

// A bar that shows its value in its own units ("5 %", "500 ms"), its name in the tooltip.
void EngagePanel::setUpBar (juce::Slider& bar, std::unique_ptr<SliderAttachment>& attachment, const char* parameterId,
                            const char* name, const char* componentId)
{
    bar.setSliderStyle (juce::Slider::LinearBar);
    bar.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 80, 20);
    bar.setTooltip (name);
    bar.setComponentID (componentId);
    addChildComponent (bar);
    attachment = std::make_unique<SliderAttachment> (audioProcessor.parameters, parameterId, bar);
}

void EngagePanel::resized()
{
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (14));
    modeBox.setBounds (area.removeFromTop (24).reduced (0, 1));
    area.removeFromTop (6);

    const auto first = area.removeFromTop (22);
    area.removeFromTop (6);
    const auto second = area.removeFromTop (22);

    // Both pairs use the same two rows, which works because refresh shows at most one pair at a
    // time.
    thresholdBar.setBounds (first);
    offDelayBar.setBounds (second);
    switchBox.setBounds (first);
    learnButton.setBounds (second);
}

void EngagePanel::refresh()
{
    using Mode = dravik::EngageSwitch::Mode;
    const auto mode = (int) audioProcessor.parameters.getRawParameterValue (dravik::ids::engageMode)->load();

    // shownMode starts at -1, which no mode index equals, so the call from the constructor sets
    // the visibility; later calls skip this until the mode changes.
    if (mode != shownMode)
    {
        shownMode = mode;
        const bool automatic = mode == (int) Mode::automatic;
        const bool switched = mode == (int) Mode::latch || mode == (int) Mode::toggle;

        thresholdBar.setVisible (automatic);
        offDelayBar.setVisible (automatic);
        switchBox.setVisible (switched);
        learnButton.setVisible (switched);
    }

    // Outside the test above, since Learn can change the controller while the mode stays the same.
    switchBox.refresh();
}

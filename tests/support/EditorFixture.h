#pragma once

#include "support/EditorProbe.h"

#include "plugin/ParameterIds.h"
#include "support/ProcessorFixture.h"

#include <map>
#include <vector>

/** Listens where the host listens: every parameter change the plug-in reports, by index. */
class HostEar : public juce::AudioProcessorListener
{
public:
    explicit HostEar (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        heard[index] = newValue;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> heard; // the last normalised value reported per parameter index

private:
    juce::AudioProcessor& processor;
};

/** Closes a plug-in window as a host's wrapper does: the processor lets go of it first. */
struct WindowCloser
{
    juce::AudioProcessor* processor;

    void operator() (juce::AudioProcessorEditor* window) const
    {
        processor->editorBeingDeleted (window);
        delete window;
    }
};

using PluginWindow = std::unique_ptr<juce::AudioProcessorEditor, WindowCloser>;

/** Opens the plug-in's window as a host does. */
inline PluginWindow openWindow (ZelmarAudioProcessor& processor)
{
    return PluginWindow (processor.createEditorIfNeeded(), WindowCloser { &processor });
}

/** A new plug-in instance with its window open, as a host has it after "show editor". */
class EditorTest : public ::testing::Test
{
protected:
    ZelmarAudioProcessor processor;
    HostEar host { processor };
    PluginWindow window = openWindow (processor);

    ZelmarAudioProcessorEditor& editor() { return dynamic_cast<ZelmarAudioProcessorEditor&> (*window); }
    void tick() { EditorProbe::tick (editor()); }

    void reopen()
    {
        window.reset();
        window = openWindow (processor);
    }

    template <typename ControlType = juce::Component>
    ControlType& control (const juce::String& componentId)
    {
        return EditorProbe::as<ControlType> (editor(), componentId);
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    /** Moves a parameter as host automation does. */
    void automate (const char* id, float realValue) { dravik::test::setReal (processor, id, realValue); }

    bool hostHeard (const char* id) { return host.heard.count (parameter (id).getParameterIndex()) > 0; }
    float heardValue (const char* id) { return host.heard.at (parameter (id).getParameterIndex()); }

    /** Every parameter the processor has, as the host lists them. */
    std::vector<float> allValues()
    {
        std::vector<float> values;

        for (auto* each : processor.getParameters())
            values.push_back (value (dynamic_cast<juce::RangedAudioParameter&> (*each).getParameterID().toRawUTF8()));

        return values;
    }

    juce::var memory (const juce::String& key) { return processor.parameters.state[juce::Identifier (key)]; }

    juce::StringArray memoryKeys()
    {
        juce::StringArray keys;
        const auto& state = processor.parameters.state;

        for (int i = 0; i < state.getNumProperties(); ++i)
            keys.add (state.getPropertyName (i).toString());

        return keys;
    }
};

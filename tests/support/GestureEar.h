#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <set>
#include <string>

/** Records the gestures and changes a host hears, per parameter index: "(" a gesture begins,
    "c" a change inside one, "!" a change outside any, ")" the gesture ends. */
struct GestureEar : public juce::AudioProcessorListener
{
    explicit GestureEar (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events[index] += inGesture.count (index) > 0 ? "c" : "!";
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        inGesture.insert (index);
        events[index] += "(";
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        inGesture.erase (index);
        events[index] += ")";
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::set<int> inGesture;
    std::map<int, std::string> events;
};

/*
 * Lets tests drive a ZelmarAudioProcessorEditor directly: it runs the timer callback on demand,
 * reads the meter area and the last mode, and finds controls by the name of their member. Each
 * lookup builds the table from names to the editor's own members, so the references handed out
 * live as long as the editor does.
 */
#pragma once

#include "editor/ZelmarAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <map>

/** Reaches into the plug-in window the way a display would: its controls by member
    name, its meter area and its timer, so that tests run without a screen.
*/
struct EditorProbe
{
    using Editor = ZelmarAudioProcessorEditor;

    /* Calls the timer callback straight away, so a test decides when a tick happens and needs
       neither a message loop nor any waiting. */
    static void tick (Editor& editor) { editor.timerCallback(); }
    static juce::Rectangle<int> meterBounds (const Editor& editor) { return editor.meterBounds; }
    static int lastModeIndex (const Editor& editor) { return editor.lastModeIndex; }

    static juce::Component& control (Editor& editor, const juce::String& memberName)
    {
        const auto controls = byName (editor);
        const auto found = controls.find (memberName);

        /* A misspelt name throws, which ends the test with that name in the message instead of
           handing on a null pointer. */
        if (found == controls.end())
            throw std::invalid_argument ("no control named " + memberName.toStdString());

        return *found->second;
    }

    /* Throws std::bad_cast if the control exists but is of another class. */
    template <typename ControlType>
    static ControlType& as (Editor& editor, const juce::String& memberName)
    {
        return dynamic_cast<ControlType&> (control (editor, memberName));
    }

private:
    /* A control that tests should reach by name needs its own row here. */
    static std::map<juce::String, juce::Component*> byName (Editor& e)
    {
        std::map<juce::String, juce::Component*> controls {
            { "modeBox", &e.modeBox },
            { "modeLabel", &e.modeLabel },
            { "pedalSlider", &e.pedalSlider },
            { "outputSlider", &e.outputSlider },
            { "pedalLowSlider", &e.pedalLowSlider },
            { "pedalHighSlider", &e.pedalHighSlider },
            { "lowFreqSlider", &e.lowFreqSlider },
            { "highFreqSlider", &e.highFreqSlider },
            { "pedalLabel", &e.pedalLabel },
            { "outputLabel", &e.outputLabel },
            { "pedalLowLabel", &e.pedalLowLabel },
            { "pedalHighLabel", &e.pedalHighLabel },
            { "lowFreqLabel", &e.lowFreqLabel },
            { "highFreqLabel", &e.highFreqLabel },
            { "setLowButton", &e.setLowButton },
            { "setHighButton", &e.setHighButton },
            { "invertToggle", &e.invertToggle },
            { "electronicsHeader", &e.electronicsHeader },
        };

        /* Knobs and labels share the index, so there must be at least as many labels as knobs. */
        for (size_t i = 0; i < e.electronicsKnobs.size(); ++i)
        {
            controls["electronicsKnobs[" + juce::String (i) + "]"] = &e.electronicsKnobs[i];
            controls["electronicsLabels[" + juce::String (i) + "]"] = &e.electronicsLabels[i];
        }

        return controls;
    }
};

#pragma once

#include "editor/ZelmarAudioProcessorEditor.h"

#include <gtest/gtest.h>

#include <stdexcept>

/** Reaches into the plug-in window the way a display would: its controls by component
    ID, its meter area and its timer, so that tests run without a screen.
*/
struct EditorProbe
{
    using Editor = ZelmarAudioProcessorEditor;

    static void tick (Editor& editor) { editor.timerCallback(); }
    static juce::Rectangle<int> meterBounds (const Editor& editor) { return editor.meterBounds; }
    static int lastModeIndex (const Editor& editor) { return editor.lastModeIndex; }

    static juce::Component& control (Editor& editor, const juce::String& componentId)
    {
        if (auto* found = editor.findChildWithID (componentId))
            return *found;

        throw std::invalid_argument ("no control with the ID " + componentId.toStdString());
    }

    template <typename ControlType>
    static ControlType& as (Editor& editor, const juce::String& componentId)
    {
        return dynamic_cast<ControlType&> (control (editor, componentId));
    }
};

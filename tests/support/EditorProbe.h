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
    static juce::Rectangle<int> lampBounds (const Editor& editor) { return editor.lampBounds; }
    static int lastModeIndex (const Editor& editor) { return editor.lastModeIndex; }

    static juce::Component& control (Editor& editor, const juce::String& componentId)
    {
        if (auto* found = findWithin (editor, componentId))
            return *found;

        throw std::invalid_argument ("no control with the ID " + componentId.toStdString());
    }

    // Controls sit in the window's scaled canvas, some of them in a panel of their own.
    static juce::Component* findWithin (juce::Component& parent, const juce::String& componentId)
    {
        if (auto* found = parent.findChildWithID (componentId))
            return found;

        for (auto* child : parent.getChildren())
            if (auto* found = findWithin (*child, componentId))
                return found;

        return nullptr;
    }

    template <typename ControlType>
    static ControlType& as (Editor& editor, const juce::String& componentId)
    {
        return dynamic_cast<ControlType&> (control (editor, componentId));
    }
};

#pragma once

#include "editor/ZelmarAudioProcessorEditor.h"
#include "lv2/Lv2UiInstance.h"

namespace dravik
{
/** What the tests read inside the LV2's window: its editor and the processor it shows. */
struct Lv2UiProbe
{
    static ZelmarAudioProcessorEditor& editor (Lv2UiInstance& ui)
    {
        return dynamic_cast<ZelmarAudioProcessorEditor&> (*ui.editor);
    }
    static ZelmarAudioProcessor& processor (Lv2UiInstance& ui) { return ui.processor; }
};
} // namespace dravik

/*
 * Copies the per-voicing memory between properties on the root of the processor's state tree and a
 * flat array of floats. Both directions walk the slots through one shared loop, so an index means
 * the same voicing and setting on each side.
 */
#include "lv2/Lv2VoicingMemory.h"

#include "plugin/ModeMemory.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <cmath>
#include <limits>

namespace dravik::lv2
{
static_assert (std::tuple_size<Lv2Settings::Memory>::value == numVoicings * modeMemorySlots.size(),
               "one float for each voicing's every slot");

namespace
{
    // The index equals mode * 4 + slot: mode 1 with "phigh" gives index 5 and the key "m1_phigh".
    template <typename Visit>
    void forEachSlot (Visit&& visit)
    {
        size_t index = 0;

        for (int mode = 0; mode < numVoicings; ++mode)
            for (const auto& slot : modeMemorySlots)
                visit (index++, modeMemoryKey (mode, slot.keySuffix));
    }
} // namespace

Lv2Settings::Memory Lv2VoicingMemory::read (ZelmarAudioProcessor& processor)
{
    Lv2Settings::Memory memory;
    const juce::ScopedLock lock (processor.stateLock);
    const auto& state = processor.parameters.state;

    forEachSlot (
        [&] (size_t index, const juce::Identifier& key)
        {
            // A remembered 0 is not void, so it stays distinct from an empty slot.
            const auto& value = state[key];
            memory[index] = value.isVoid() ? std::numeric_limits<float>::quiet_NaN() : (float) (double) value;
        });

    return memory;
}

void Lv2VoicingMemory::write (ZelmarAudioProcessor& processor, const Lv2Settings::Memory& memory)
{
    const juce::ScopedLock lock (processor.stateLock);
    auto& state = processor.parameters.state;

    forEachSlot (
        [&] (size_t index, const juce::Identifier& key)
        {
            // Infinity clears the slot just as not-a-number does, so this stores finite numbers
            // only.
            if (std::isfinite (memory[index]))
                state.setProperty (key, (double) memory[index], nullptr);
            else
                state.removeProperty (key, nullptr);
        });
}
} // namespace dravik::lv2

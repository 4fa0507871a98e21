#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** Iron, sag, presence and depth for one channel. (Placeholder: passes audio through.) */
class ElectronicsStage
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setTargets (float iron, float sag, float presence, float depth) noexcept;
    void process (float* samples, int numSamples) noexcept;
};
} // namespace dravik

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** The air shelf and the oversampled glow. (Placeholder: passes audio through.) */
class AirGlowStage
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setAirTarget (float airDb) noexcept;
    void setGlowTarget (float glow) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
};
} // namespace dravik

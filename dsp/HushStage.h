#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace dravik
{
/** The three-band noise reducer ("Shush"). (Placeholder: passes audio through.) */
class HushStage
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void resetChannel (int channel) noexcept;
    void setAmountTarget (float amount) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
};
} // namespace dravik

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace dravik
{
/** Every parameter's current value in real units ("mode" as its choice index, a switch as 0
    or 1), as the host, automation and the window set it: what the processing reads once a
    block on the audio thread, without a lookup or a lock. A parameter added to the layout
    gets its line here.
*/
struct ParameterValues
{
    explicit ParameterValues (const juce::AudioProcessorValueTreeState& parameters);

    const std::atomic<float>& position;
    const std::atomic<float>& mode;
    const std::atomic<float>& output;
    const std::atomic<float>& pedalLow;
    const std::atomic<float>& pedalHigh;
    const std::atomic<float>& invert;
    const std::atomic<float>& wahLow;
    const std::atomic<float>& wahHigh;
    const std::atomic<float>& iron;
    const std::atomic<float>& sag;
    const std::atomic<float>& presence;
    const std::atomic<float>& depth;
    const std::atomic<float>& air;
    const std::atomic<float>& glow;
    const std::atomic<float>& hush;
    const std::atomic<float>& pedalSource;
    const std::atomic<float>& envSensitivity;
    const std::atomic<float>& envAttack;
    const std::atomic<float>& envRelease;
    const std::atomic<float>& envDirection;
    const std::atomic<float>& lfoRate;
    const std::atomic<float>& lfoSync;
    const std::atomic<float>& lfoShape;
    const std::atomic<float>& engageMode;
    const std::atomic<float>& engageThreshold;
    const std::atomic<float>& engageDelay;
};
} // namespace dravik

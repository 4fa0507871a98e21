#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace dravik
{
/** A pedal position at a moment of the render, in seconds. */
struct PedalPoint
{
    double seconds;
    float position;
};

/** The pedal position at a time: linear between the points, held before the first and
    after the last. An empty list leaves the pedal where it is (returns a negative value).
*/
float pedalAt (const std::vector<PedalPoint>& points, double seconds);

/** Finds a parameter of a hosted instance by the plug-in's string ID ("position") or by
    its display name ("Position"), ignoring case; nullptr when there is none.
*/
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName);

/** Parses a value written the way the plug-in writes it ("Chicago", "-3 dB", "40 %") with the
    plug-in's own text-to-value. Returns the normalised value, or a negative value when the
    text is not a value of that parameter or lies outside its range.
*/
float parseParameterValue (juce::AudioProcessorParameter& parameter, const juce::String& text);

/** Runs a whole signal through a hosted instance, block by block, as a DAW renders offline.
    The plug-in's latency is compensated: the first samples it reports as latency are dropped
    and its tail is flushed with silence, so the output lines up with the input sample for
    sample and has the same length. The pedal, when points are given, moves at block starts.
*/
class OfflineRender
{
public:
    OfflineRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

    void setPedal (std::vector<PedalPoint> points) { pedal = std::move (points); }

    /** The song's tempo: the render plays from bar 1 at this tempo, so a synced sweep repeats. */
    void setTempo (double beatsPerMinute) { transport.bpm = beatsPerMinute; }

    /** Renders the input; reports progress (0..1) after each block when a callback is set. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input,
                                      const std::function<void (double)>& progress = {});

private:
    /** A transport that plays from the first sample on, at one tempo, in 4/4. */
    struct Transport : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;

        double bpm = 120.0;
        double sampleRate = 48000.0;
        juce::int64 samplePosition = 0;
    };

    juce::AudioPluginInstance& instance;
    Transport transport;
    double sampleRate;
    int blockSize;
    std::vector<PedalPoint> pedal;
};
} // namespace dravik

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace dravik
{
/** Measures a hosted instance of the plug-in the way a test bench would: impulses and
    sines in, levels and responses out, in mono at 48 kHz.
*/
class PlugInMeasurements
{
public:
    explicit PlugInMeasurements (juce::AudioPluginInstance& instance, double sampleRate = 48000.0);

    double getSampleRate() const noexcept { return sampleRate; }

    /** Puts every parameter back to its default. */
    void resetParameters();

    /** Sets a parameter in its real units, through the plug-in's own text-to-value. */
    void set (const char* id, double realValue);

    /** Sets a parameter to the value the plug-in shows as this text ("Chicago"). */
    void setText (const char* id, const juce::String& text);

    /** The impulse response of a voicing at a pedal position, with the later stages at their
        defaults (neutral) and the latency taken off the front.
    */
    std::vector<float> impulseResponse (int voicing, float position, int length = 16384);

    /** The level in dB of what comes out of a sine of the given frequency and level, over the
        last fifth of its duration, once everything has settled.
    */
    double sineOutputDb (double hz, double inputDb, double seconds = 0.4);

private:
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input);

    juce::AudioPluginInstance& instance;
    double sampleRate;
};

/** The magnitude response in dB of an impulse response at each of the given frequencies,
    through one FFT of the response.
*/
std::vector<double> responseDb (const std::vector<float>& impulseResponse, const std::vector<double>& hz,
                                double sampleRate);

/** Each voicing at pedal positions 0, 0.25, 0.5, 0.75 and 1, one panel per voicing. */
juce::Image plotResponse (PlugInMeasurements&);

/** The noise reducer's static curve: output against input level per band, at several amounts. */
juce::Image plotShush (PlugInMeasurements&);

/** The iron, depth and presence shelves at their extremes, at a quiet and a loud level. */
juce::Image plotElectronics (PlugInMeasurements&);

/** The pedal drivers as the plug-in plays them: for a plucked phrase, its level and the pedal the
    envelope makes of it at three attack and release settings; and one cycle of each LFO shape.
    The pedal is measured from the sound: a quiet impulse on the right channel every few
    milliseconds shows where the band-pass sits, and a sweep of "Pedal" maps that back to the
    pedal. Uses the instance in stereo.
*/
juce::Image plotDrivers (juce::AudioPluginInstance&);

bool writePng (const juce::Image&, const juce::File&);
} // namespace dravik

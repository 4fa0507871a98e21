#pragma once

#include "support/ProcessorFixture.h"

#include <cmath>
#include <random>
#include <vector>

namespace dravik::test
{
/** A sine of the given frequency and amplitude, starting at phase 0. */
inline std::vector<float> makeSine (double frequencyHz, double sampleRate, float amplitude, int numSamples)
{
    std::vector<float> signal ((size_t) numSamples);
    const double w = 2.0 * juce::MathConstants<double>::pi * frequencyHz / sampleRate;

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = amplitude * (float) std::sin (w * (double) i);

    return signal;
}

/** Uniform noise of a fixed seed. */
inline std::vector<float> makeNoise (int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> noise ((size_t) numSamples);

    for (auto& s : noise)
        s = uniform (generator);

    return noise;
}

/** The amplitude of one frequency over signal[start .. start + length): choose a length
    holding whole periods so that DC and the tone's harmonics drop out.
*/
inline double amplitudeAt (const std::vector<float>& signal, int start, int length, double frequencyHz,
                           double sampleRate)
{
    const std::vector<float> window (signal.begin() + start, signal.begin() + start + length);
    return 2.0 * magnitudeAt (window, frequencyHz, sampleRate) / (double) length;
}

inline double meanOf (const std::vector<float>& signal, int start, int length)
{
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += (double) signal[(size_t) (start + i)];

    return sum / (double) length;
}

inline double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace dravik::test

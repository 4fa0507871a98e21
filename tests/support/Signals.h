#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <random>
#include <vector>

namespace dravik::test
{
//==============================================================================
/** A level ratio in dB, worked out in the ratio's own precision. */
template <typename Float>
Float toDb (Float ratio)
{
    return Float (20) * std::log10 (ratio);
}

/** The level ratio of a value in dB, worked out in the value's own precision. */
template <typename Float>
Float fromDb (Float db)
{
    return std::pow (Float (10), db / Float (20));
}

//==============================================================================
/** A sine of the given frequency and amplitude, starting at the given phase in radians. */
inline std::vector<float> makeSine (double frequencyHz, double sampleRate, float amplitude, int numSamples,
                                    double phase = 0.0)
{
    std::vector<float> signal ((size_t) numSamples);
    const double radiansPerSecond = juce::MathConstants<double>::twoPi * frequencyHz;

    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = amplitude * (float) std::sin (radiansPerSecond * (double) i / sampleRate + phase);

    return signal;
}

/** Uniform noise between -amplitude and amplitude, the same for the same seed. */
inline std::vector<float> makeNoise (int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> noise ((size_t) numSamples);

    for (auto& s : noise)
        s = uniform (generator);

    return noise;
}

/** Uniform noise whose RMS level is the given dB, from juce::Random with a fixed seed. */
inline std::vector<float> makeNoiseAtDb (int numSamples, float rmsDb, juce::int64 seed)
{
    const float amplitude = std::sqrt (3.0f) * fromDb (rmsDb);
    juce::Random random (seed);
    std::vector<float> noise ((size_t) numSamples);

    for (auto& s : noise)
        s = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return noise;
}

//==============================================================================
/** The mean of the squares of signal[start .. end). */
inline double meanSquare (const std::vector<float>& signal, int start, int end)
{
    double sum = 0.0;

    for (int i = start; i < end; ++i)
        sum += (double) signal[(size_t) i] * (double) signal[(size_t) i];

    return sum / (double) (end - start);
}

inline double rms (const std::vector<float>& signal, int start, int end)
{
    return std::sqrt (meanSquare (signal, start, end));
}

/** The RMS level of signal[start .. end) in dB; silence reads as -300 dB. */
inline double rmsDb (const std::vector<float>& signal, int start, int end)
{
    return 10.0 * std::log10 (meanSquare (signal, start, end) + 1.0e-30);
}

inline double meanOf (const std::vector<float>& signal, int start, int length)
{
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += (double) signal[(size_t) (start + i)];

    return sum / (double) length;
}

//==============================================================================
/** Magnitude of one frequency in a signal (a single DFT bin at any frequency). */
inline double magnitudeAt (const std::vector<float>& signal, double frequency, double sampleRate, size_t from = 0)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
    for (size_t i = from; i < signal.size(); ++i)
    {
        re += signal[i] * std::cos (w * (double) (i - from));
        im -= signal[i] * std::sin (w * (double) (i - from));
    }
    return std::sqrt (re * re + im * im);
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

/** Frequency of the largest magnitude of an impulse response, searched on a fine logarithmic grid. */
inline double peakFrequency (const std::vector<float>& response, double sampleRate, double lowHz = 100.0,
                             double highHz = 8000.0)
{
    double best = lowHz, bestMagnitude = -1.0;
    for (double f = lowHz; f <= highHz; f *= 1.002)
    {
        const double m = magnitudeAt (response, f, sampleRate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }
    return best;
}
} // namespace dravik::test

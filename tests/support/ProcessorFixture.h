#pragma once

#include "plugin/ZelmarAudioProcessor.h"

#include <vector>

namespace dravik::test
{
/** Sets a parameter to a value in its real units, as a host or the editor would. */
inline void setReal (ZelmarAudioProcessor& processor, const char* id, float real)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (real));
}

/** Runs a whole signal through the processor in blocks; every channel gets the same input. */
inline std::vector<float> runThrough (ZelmarAudioProcessor& processor,
                                      const std::vector<float>& input,
                                      int numChannels = 2,
                                      int blockSize = 256)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, input.size() - start);
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);

        processor.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, output.begin() + (long) start);
    }

    return output;
}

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

/** Frequency of the largest magnitude of an impulse response, searched on a fine logarithmic grid. */
inline double peakFrequency (const std::vector<float>& response, double sampleRate, double lowHz = 100.0, double highHz = 8000.0)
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

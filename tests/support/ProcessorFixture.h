#pragma once

#include "plugin/ZelmarAudioProcessor.h"
#include "support/Signals.h"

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
inline std::vector<float> runThrough (ZelmarAudioProcessor& processor, const std::vector<float>& input,
                                      int numChannels = 2, int blockSize = 256)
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
} // namespace dravik::test

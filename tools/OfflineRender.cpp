/*
 * Plays a hosted plug-in as an offline DAW would, and turns text into parameters and their
 * normalised values. The render sets the bus layout, play head and rate, then feeds the input in
 * blocks followed by enough silence to push out the latency, storing each output sample earlier by
 * that latency. Before each block the transport position and the pedal parameter are brought up to
 * the block's start, so the plug-in sees both for the audio it is about to process. The text
 * helpers signal failure with a null pointer or a negative number, which callers must check before
 * using the result.
 */
#include "tools/OfflineRender.h"

#include "tools/BundleHost.h"

namespace dravik
{
float pedalAt (const std::vector<PedalPoint>& points, double seconds)
{
    if (points.empty())
        return -1.0f;

    if (seconds <= points.front().seconds)
        return points.front().position;

    // Relies on points sorted by time. With 0:0 and 2:1, time 0.5 gives t = 0.25 and position
    // 0.25. Two points at one time make a jump: the earlier one holds at that exact moment, the
    // later one just after it.
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto& a = points[i - 1];
        const auto& b = points[i];

        if (seconds <= b.seconds)
        {
            const double span = b.seconds - a.seconds;
            const double t = span > 0.0 ? (seconds - a.seconds) / span : 1.0;
            return (float) (a.position + t * (b.position - a.position));
        }
    }

    return points.back().position;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& idOrName)
{
    // A hosted parameter is known by a number written as text, so the string ID is converted to
    // that form before comparing. The first parameter that matches by number or by name wins.
    const auto number = juce::String (BundleHost::parameterNumberFor (idOrName.toLowerCase()));

    for (auto* parameter : instance.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == number)
                return parameter;

        if (parameter->getName (256).equalsIgnoreCase (idOrName))
            return parameter;
    }

    return nullptr;
}

namespace
{
    juce::String withoutSpaces (const juce::String& text)
    {
        return text.removeCharacters (" ").toLowerCase();
    }

    /** The middle of the values the parameter writes as this text, or -1 if it writes none so. */
    float valueWrittenAs (juce::AudioProcessorParameter& parameter, const juce::String& text)
    {
        // Tries 100001 evenly spaced values and takes the midpoint of the first unbroken run of
        // matches: a run from 25000 to 35000 gives 60000 / 200000 = 0.3. The midpoint keeps the
        // value away from the edges where the text changes.
        constexpr int gridSteps = 100000;
        const auto wanted = withoutSpaces (text);
        int first = -1, last = -1;

        for (int i = 0; i <= gridSteps; ++i)
        {
            if (withoutSpaces (parameter.getText ((float) i / (float) gridSteps, 256)) == wanted)
            {
                first = first < 0 ? i : first;
                last = i;
            }
            else if (first >= 0)
            {
                break;
            }
        }

        return first < 0 ? -1.0f : (float) (first + last) / (2.0f * (float) gridSteps);
    }
} // namespace

float parseParameterValue (juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return -1.0f;

    // A choice or a switch: the text must be one of the texts the plug-in shows.
    if (parameter.isDiscrete() || parameter.isBoolean())
    {
        // At least two steps, so the division by steps - 1 below never divides by zero. Three
        // steps are tried at 0, 0.5 and 1.
        const int steps = juce::jmax (2, parameter.getNumSteps());

        for (int i = 0; i < steps; ++i)
        {
            const auto value = (float) i / (float) (steps - 1);

            if (parameter.getText (value, 256).equalsIgnoreCase (trimmed))
                return value;
        }

        return -1.0f;
    }

    // A number, possibly with its unit: first the plug-in's own text-to-value. It clamps what
    // it reads, so a value it had to move onto the range was outside it.
    if (juce::CharacterFunctions::isDigit (trimmed[0]) || trimmed.startsWithChar ('-') ||
        trimmed.startsWithChar ('+') || trimmed.startsWithChar ('.'))
    {
        const auto value = parameter.getValueForText (trimmed);
        const auto typed = trimmed.getDoubleValue();
        const auto shown = parameter.getText (value, 256).getDoubleValue();
        // The tolerance is a thousandth of the displayed range, to allow for rounding in the shown
        // text. On a range from -60 to 12 that is 0.072: typing 20 that was clamped to 12 differs
        // by 8 and is not accepted here.
        const auto span =
            std::abs (parameter.getText (1.0f, 256).getDoubleValue() - parameter.getText (0.0f, 256).getDoubleValue());

        if (std::abs (typed - shown) <= juce::jmax (span * 1.0e-3, 1.0e-6))
            return value;
    }

    // Otherwise a text that the plug-in itself writes (a voicing's name, "On") stands for the
    // value it writes so.
    return valueWrittenAs (parameter, trimmed);
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> OfflineRender::Transport::getPosition() const
{
    // At 120 bpm and 48000 Hz, sample 120000 is 2.5 s or 5 quarter notes, so the last bar started
    // at quarter note 4 and the bar count is 1.
    const double seconds = (double) samplePosition / sampleRate;
    const double quarterNotes = seconds * bpm / 60.0;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (quarterNotes);
    info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / 4.0) * 4.0);
    info.setBarCount ((juce::int64) std::floor (quarterNotes / 4.0));
    return info;
}

//==============================================================================
OfflineRender::OfflineRender (juce::AudioPluginInstance& i, double rate, int block)
    : instance (i)
    , sampleRate (rate)
    , blockSize (block)
{
}

juce::AudioBuffer<float> OfflineRender::process (const juce::AudioBuffer<float>& input,
                                                 const std::function<void (double)>& progress)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();

    // A mono file runs through the plug-in's mono layout, as a mono track in a DAW does.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    instance.setBusesLayout (layout);

    instance.setNonRealtime (true);
    transport.sampleRate = sampleRate;
    instance.setPlayHead (&transport);
    instance.prepareToPlay (sampleRate, blockSize);

    // Read after prepareToPlay, because a plug-in may set its latency there.
    const int latency = juce::jmax (0, instance.getLatencySamples());
    const int total = length + latency;
    const int busChannels =
        juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), channels);

    juce::AudioBuffer<float> output (channels, length);
    juce::AudioBuffer<float> block (busChannels, blockSize);
    juce::MidiBuffer midi;
    auto* pedalParameter = pedal.empty() ? nullptr : findParameter (instance, "position");

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = juce::jmin (blockSize, total - start);
        // The last block may be shorter than the rest, so the buffer takes its exact size while
        // keeping its allocation. Clearing it also supplies the silence after the input's end.
        block.setSize (busChannels, n, false, false, true);
        block.clear();

        // Input, then silence that flushes the latency out.
        const int fromInput = juce::jlimit (0, n, length - start);
        // With 100 input samples, 10 of latency and blocks of 64, the second block has 46 samples,
        // of which 36 come from the input. Bus channels beyond the input's repeat its last
        // channel.
        for (int ch = 0; ch < busChannels; ++ch)
            if (fromInput > 0)
                block.copyFrom (ch, 0, input, juce::jmin (ch, channels - 1), start, fromInput);

        if (pedalParameter != nullptr)
            pedalParameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, pedalAt (pedal, start / sampleRate)));

        transport.samplePosition = start;
        instance.processBlock (block, midi);

        // Output sample k belongs to input sample k - latency.
        for (int i = 0; i < n; ++i)
        {
            // With a latency of 10, the first 10 samples get negative targets and are dropped, and
            // the last sample processed lands on length - 1.
            const int target = start + i - latency;
            if (target >= 0 && target < length)
                for (int ch = 0; ch < channels; ++ch)
                    output.setSample (ch, target, block.getSample (ch, i));
        }

        if (progress)
            progress ((double) (start + n) / (double) total);
    }

    // The play head is a member of this object and the instance may outlive it, so the pointer is
    // cleared.
    instance.releaseResources();
    instance.setPlayHead (nullptr);
    return output;
}
} // namespace dravik

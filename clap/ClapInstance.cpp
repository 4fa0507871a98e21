#include "clap/ClapInstance.h"

#include "clap/ClapTransport.h"
#include "clap/ClapWindow.h"
#include "dsp/AirGlowStage.h"
#include "plugin/ChannelMessages.h"
#include "plugin/SavedStateText.h"
#include "presets/PresetState.h"

#include <cmath>
#include <cstring>

namespace dravik
{
namespace
{
    // Without a bound from the host, or with one beyond this, blocks are played in pieces of
    // this many samples, so nothing is allocated however long a block is.
    constexpr int unboundedPieceSamples = 4096;
    constexpr std::uint32_t largestBoundAccepted = 1 << 16;

    // More MIDI in one block than any controller sends; what is beyond is dropped, never
    // allocated for.
    constexpr int midiBytesPerBlock = 32 * 1024;

    // No state the plug-in writes comes near this; a larger one is not read.
    constexpr size_t largestStateBytes = 1 << 20;

    template <typename Event>
    const Event* eventAs (const clap_event_header& header) noexcept
    {
        return header.size >= sizeof (Event) ? reinterpret_cast<const Event*> (&header) : nullptr;
    }
} // namespace

ClapInstance::ClapInstance (const clap_host* clapHost)
    : juce (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
    , host (dravik::clap::ClapHostExtensions::of (clapHost))
    , processor (std::make_unique<ZelmarAudioProcessor>())
    , parameters (*processor)
{
    for (std::uint32_t i = 0; i < parameters.bypassIndex(); ++i)
        processorValues.push_back (
            processor->parameters.getRawParameterValue (parameters.parameter (i).getParameterID()));

    setByHost = std::make_unique<std::atomic<bool>[]> (processorValues.size());
    for (size_t i = 0; i < processorValues.size(); ++i)
        setByHost[i] = false;

    midi.ensureSize ((size_t) midiBytesPerBlock);
    processor->setPlayHead (&transport);
    processor->addListener (this);

    // The framework's timers (the parameter tree's, the MIDI pedal's relay) run on the host's
    // timer, as its messages do.
    loop = std::make_unique<dravik::clap::ClapMessageLoop> (host, [this] { deliverHostValues(); });
}

ClapInstance::~ClapInstance()
{
    window.reset();
    loop.reset();
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
    processor.reset();
}

//==============================================================================
bool ClapInstance::activate (double rate, std::uint32_t, std::uint32_t maxFrames)
{
    // Never again while active: the audio thread may be playing.
    if (active.load() || host.onAudioThread() || ! std::isfinite (rate) || rate < 1000.0 || rate > 1.0e6)
        return false;

    sampleRate = rate;
    maxBlockLength = maxFrames > 0 && maxFrames <= largestBoundAccepted ? (int) maxFrames : unboundedPieceSamples;

    const auto layout = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor->setBusesLayout ({ { layout }, { layout } });
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockLength);
    processor->prepareToPlay (sampleRate, maxBlockLength);
    transport.prepare (sampleRate);
    silence.setSize (1, maxBlockLength);
    silence.clear();
    midi.clear();
    active = true;
    return true;
}

void ClapInstance::deactivate()
{
    if (! active.exchange (false))
        return;

    processor->releaseResources();
}

void ClapInstance::reset() noexcept
{
    // The signal memory only: the settings stay.
    processor->releaseResources();
    midi.clear();
}

void ClapInstance::onMainThread()
{
    deliverHostValues();
}

bool ClapInstance::selectConfiguration (clap_id id)
{
    if (active.load() || id > 1)
        return false;

    mono = id == 1;
    return true;
}

std::uint32_t ClapInstance::getTail() const noexcept
{
    // The sound comes the latency late, and anything the processor rings on after it.
    return (std::uint32_t) dravik::AirGlowStage::latencySamples +
           (std::uint32_t) std::ceil (processor->getTailLengthSeconds() * sampleRate);
}

//==============================================================================
std::uint32_t ClapInstance::frameOf (EventCursor& cursor, std::uint32_t index, std::uint32_t numFrames) const noexcept
{
    const auto* header = cursor.events->get (cursor.events, index);
    const auto time = header != nullptr ? header->time : cursor.lastFrame;
    return juce::jlimit (cursor.lastFrame, juce::jmax (cursor.lastFrame, numFrames), time);
}

// The host's events in the order sent, each at its frame: one earlier than an event before it
// counts at that one's frame, and one beyond the block at its end, so none is lost.
void ClapInstance::applyEventsUpTo (EventCursor& cursor, std::uint32_t frame, std::uint32_t numFrames) noexcept
{
    for (; cursor.next < cursor.count; ++cursor.next)
    {
        const auto at = frameOf (cursor, cursor.next, numFrames);

        if (at > frame)
            return;

        cursor.lastFrame = at;

        if (const auto* header = cursor.events->get (cursor.events, cursor.next))
            applyEvent (*header);
    }
}

void ClapInstance::applyEvent (const clap_event_header& header) noexcept
{
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (header.type)
    {
    case CLAP_EVENT_PARAM_VALUE:
        if (const auto* event = eventAs<clap_event_param_value> (header))
            applyParameter (event->param_id, event->value);
        return;

    case CLAP_EVENT_MIDI:
        if (const auto* event = eventAs<clap_event_midi> (header); event != nullptr && event->port_index == 0)
        {
            // Channel messages only: a controller is all the plug-in listens to. Each chunk starts
            // at its event, so every event in it is at its start.
            if ((size_t) midi.data.size() + 16 <= (size_t) midiBytesPerBlock)
                appendChannelMessage (midi, event->data, (int) sizeof (event->data), 0);
        }
        return;

    case CLAP_EVENT_TRANSPORT:
        if (const auto* event = eventAs<clap_event_transport> (header))
            transport.update (dravik::clap::positionOf (*event));
        return;

    default:
        return;
    }
}

// A value the host sets plays from the next sample: the parameter and the processor's copy of it
// are set here, without the framework's listeners (they lock); the message thread tells them.
void ClapInstance::applyParameter (clap_id id, double value) noexcept
{
    const auto index = parameters.indexOf (id);

    if (index < 0 || ! std::isfinite (value))
        return;

    if ((std::uint32_t) index == parameters.bypassIndex())
    {
        bypassed = value >= 0.5;
        return;
    }

    auto& parameter = parameters.parameter ((std::uint32_t) index);
    static_cast<juce::AudioProcessorParameter&> (parameter).setValue (
        parameters.normalisedFromReal ((std::uint32_t) index, value));

    // What the parameter tree would store: the parameter's value as it holds it, in real units.
    processorValues[(size_t) index]->store (parameter.convertFrom0to1 (parameter.getValue()));
    setByHost[(size_t) index] = true;
    anySetByHost = true;
}

clap_process_status ClapInstance::process (const clap_process& process) noexcept
{
    if (! active.load())
        return CLAP_PROCESS_ERROR;

    const auto numFrames = process.frames_count;
    EventCursor cursor;
    cursor.events = process.in_events;
    cursor.count =
        process.in_events != nullptr && process.in_events->size != nullptr && process.in_events->get != nullptr
            ? process.in_events->size (process.in_events)
            : 0;

    if (process.transport != nullptr)
        transport.update (dravik::clap::positionOf (*process.transport));

    const auto channels = mono ? 1u : 2u;
    const auto holds = [channels] (const clap_audio_buffer& buffer)
    {
        if (buffer.data32 == nullptr || buffer.channel_count < channels)
            return false;

        for (std::uint32_t ch = 0; ch < channels; ++ch)
            if (buffer.data32[ch] == nullptr)
                return false;

        return true;
    };

    auto* output =
        process.audio_outputs_count > 0 && process.audio_outputs != nullptr && holds (process.audio_outputs[0])
            ? &process.audio_outputs[0]
            : nullptr;
    const auto* input =
        process.audio_inputs_count > 0 && process.audio_inputs != nullptr && holds (process.audio_inputs[0])
            ? &process.audio_inputs[0]
            : nullptr;

    // Pieces end where the host's bound ends one and where an event falls, so that each event
    // plays from its own frame.
    for (std::uint32_t start = 0; output != nullptr && start < numFrames;)
    {
        applyEventsUpTo (cursor, start, numFrames);
        auto end = juce::jmin (numFrames, start + (std::uint32_t) maxBlockLength);

        if (cursor.next < cursor.count)
            end = juce::jmin (end, frameOf (cursor, cursor.next, numFrames));

        playPiece (input, *output, start, end - start);
        transport.advance ((int) (end - start));
        start = end;
    }

    // What falls at the block's end (or everything, for a block that cannot be played) plays
    // from the next block on.
    applyEventsUpTo (cursor, numFrames, numFrames);
    sendChanges (process.out_events);
    return output != nullptr || numFrames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}

void ClapInstance::playPiece (const clap_audio_buffer* input, clap_audio_buffer& output, std::uint32_t start,
                              std::uint32_t length) noexcept
{
    const int channels = mono ? 1 : 2;
    float* outputs[2] {};

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = input != nullptr ? input->data32[ch] + start : silence.getReadPointer (0);
        outputs[ch] = output.data32[ch] + start;

        // The host may play in place.
        if (in != outputs[ch])
            std::memmove (outputs[ch], in, sizeof (float) * (size_t) length);
    }

    piece.setDataToReferTo (outputs, channels, (int) length);

    if (bypassed.load())
        processor->processBlockBypassed (piece, midi);
    else
        processor->processBlock (piece, midi);

    midi.clear();
}

//==============================================================================
bool ClapInstance::getParameterValue (clap_id id, double& value) const noexcept
{
    const auto index = parameters.indexOf (id);

    if (index < 0)
        return false;

    value = (std::uint32_t) index == parameters.bypassIndex() ? (bypassed.load() ? 1.0 : 0.0)
                                                              : parameters.realValue ((std::uint32_t) index);
    return true;
}

void ClapInstance::flush (const clap_input_events* in, const clap_output_events* out) noexcept
{
    EventCursor cursor;
    cursor.events = in;
    cursor.count = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    applyEventsUpTo (cursor, 0, 0);
    sendChanges (out);
}

// What the window and the MIDI pedal's relay changed, in order, as the host's events; kept
// for the next call while the host's queue is full.
void ClapInstance::sendChanges (const clap_output_events* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    const auto ready = changeFifo.getNumReady();
    int sent = 0;

    for (; sent < ready; ++sent)
    {
        int start1, size1, start2, size2;
        changeFifo.prepareToRead (1, start1, size1, start2, size2);
        const auto& change = changes[(size_t) start1];
        const auto id = parameters.idOf (change.index);
        bool pushed;

        if (change.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = parameters.parameter (change.index).convertFrom0to1 (change.normalised);
            pushed = out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
            event.param_id = id;
            pushed = out->try_push (out, &event.header);
        }

        if (! pushed)
            break;

        changeFifo.finishedRead (1);
    }
}

//==============================================================================
// The message thread: the window's knobs, a preset loaded in the window, the MIDI pedal's relay.
void ClapInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    queueChange (index, value, CLAP_EVENT_PARAM_VALUE);
}

void ClapInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queueChange (index, 0.0f, CLAP_EVENT_PARAM_GESTURE_BEGIN);
}

void ClapInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queueChange (index, 0.0f, CLAP_EVENT_PARAM_GESTURE_END);
}

void ClapInstance::queueChange (int index, float normalised, std::uint16_t type)
{
    if (deliveringHostValues || index < 0 || (std::uint32_t) index >= parameters.bypassIndex())
        return;

    if (const auto scope = changeFifo.write (1); scope.blockSize1 > 0)
        changes[(size_t) scope.startIndex1] = { (std::uint32_t) index, normalised, type };

    if (host.state != nullptr && type == CLAP_EVENT_PARAM_VALUE)
        host.state->mark_dirty (host.host);

    // While nothing plays, the host collects them through flush.
    if (! active.load() && host.params != nullptr)
        host.params->request_flush (host.host);
}

void ClapInstance::deliverHostValues()
{
    if (! anySetByHost.exchange (false))
        return;

    const juce::ScopedValueSetter<bool> delivering (deliveringHostValues, true);

    for (std::uint32_t i = 0; i < (std::uint32_t) processorValues.size(); ++i)
    {
        if (! setByHost[i].exchange (false))
            continue;

        auto& parameter = parameters.parameter (i);
        {
            // The tree the state is saved from holds what plays.
            const juce::ScopedLock lock (processor->stateLock);
            processor->parameters.getParameterAsValue (parameter.getParameterID()) = processorValues[i]->load();
        }
        parameter.sendValueChangedMessageToListeners (parameter.getValue());
    }
}

//==============================================================================
bool ClapInstance::createWindow()
{
    if (! offersWindow() || host.onAudioThread())
        return false;

    window = std::make_unique<ClapWindow> (*processor,
                                           [this] (int width, int height)
                                           {
                                               if (host.gui != nullptr && host.gui->request_resize != nullptr)
                                                   host.gui->request_resize (host.host, (std::uint32_t) width,
                                                                             (std::uint32_t) height);
                                           });
    return true;
}

void ClapInstance::destroyWindow()
{
    window.reset();
}

//==============================================================================
bool ClapInstance::saveState (const clap_ostream& stream)
{
    if (host.onAudioThread() || stream.write == nullptr)
        return false;

    deliverHostValues();
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    const auto* bytes = static_cast<const char*> (state.getData());

    for (size_t written = 0; written < state.getSize();)
    {
        const auto wrote = stream.write (&stream, bytes + written, state.getSize() - written);

        if (wrote <= 0)
            return false;

        written += (size_t) wrote;
    }

    return true;
}

bool ClapInstance::loadState (const clap_istream& stream)
{
    if (host.onAudioThread() || stream.read == nullptr)
        return false;

    juce::MemoryBlock state;
    std::array<char, 4096> chunk;

    for (;;)
    {
        const auto read = stream.read (&stream, chunk.data(), chunk.size());

        if (read < 0 || (size_t) read > chunk.size())
            return false;

        if (read == 0)
            break;

        state.append (chunk.data(), (size_t) read);

        if (state.getSize() > largestStateBytes)
            return false;
    }

    deliverHostValues();
    const auto before = processor->getLastRestoredPreset().first;
    {
        const juce::ScopedValueSetter<bool> delivering (deliveringHostValues, true);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }
    afterRestore();
    return processor->getLastRestoredPreset().first != before;
}

bool ClapInstance::loadFactoryPreset (const char* name)
{
    if (host.onAudioThread() || name == nullptr)
        return false;

    const auto length = (int) strnlen (name, 256);

    if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (name), length))
        return false;

    const auto* preset = findFactoryPreset (juce::String::fromUTF8 (name, length));

    if (preset == nullptr)
        return false;

    ZelmarAudioProcessor scratch;
    const auto state =
        PresetState::toHostState (PresetState::fromFactory (*preset, scratch.parameters), preset->name, scratch);

    deliverHostValues();
    const juce::ScopedValueSetter<bool> delivering (deliveringHostValues, true);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    afterRestore();
    return true;
}

// The host reads every value again: a restored state sets them all at once.
void ClapInstance::afterRestore()
{
    if (host.params != nullptr)
        host.params->rescan (host.host, CLAP_PARAM_RESCAN_VALUES);
}
} // namespace dravik

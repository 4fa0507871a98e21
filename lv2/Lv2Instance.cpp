#include "lv2/Lv2Instance.h"

#include "lv2/Lv2AtomReading.h"
#include "lv2/Lv2Features.h"
#include "lv2/Lv2PortValues.h"
#include "lv2/Lv2Ports.h"
#include "plugin/ChannelMessages.h"
#include "plugin/ParameterIds.h"
#include "plugin/StateKeys.h"
#include "lv2/Lv2State.h"
#include "lv2/Lv2VoicingMemory.h"
#include "plugin/SavedStateText.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace dravik
{
namespace
{
    // Without a bound from the host, blocks are played in chunks of this many samples, so
    // nothing is allocated however long a block is.
    constexpr int unboundedChunkSamples = 4096;
    constexpr int largestBoundAccepted = 1 << 16;

    // More MIDI in one block than any controller sends; what is beyond is dropped, never
    // allocated for.
    constexpr int midiBytesPerBlock = 32 * 1024;
    constexpr size_t positionsPerBlock = 64;

    // No state the plug-in writes comes near these; a larger one is not read.
    constexpr size_t largestStateBytes = 1 << 20;
    constexpr size_t largestOldStateBytes = 4 << 20;

    using lv2::featureData;

    // The longest block the host promises, when it says so through the options.
    int hostsBound (const LV2_Feature* const* features, LV2_URID_Map* map) noexcept
    {
        if (map == nullptr)
            return unboundedChunkSamples;

        const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
        const auto maxBlock = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
        const auto atomInt = map->map (map->handle, LV2_ATOM__Int);

        for (auto* option = options; option != nullptr && option->key != 0; ++option)
            if (option->key == maxBlock && option->type == atomInt && option->size == sizeof (int32_t) &&
                option->value != nullptr)
                if (const auto bound = *static_cast<const int32_t*> (option->value);
                    bound > 0 && bound <= largestBoundAccepted)
                    return bound;

        return unboundedChunkSamples;
    }

    // The framework's base-64 text starts with the size it decodes to and a dot, and its reader
    // reserves that size as told: a size that is no plain number, or more than the characters
    // after the dot can hold, would ask for memory without end.
    bool holdsTheSizeItTells (const char* text, size_t length) noexcept
    {
        const auto* dot = std::find (text, text + length, '.');
        const auto digits = (size_t) (dot - text);

        if (dot == text + length || digits == 0 || digits > 9 ||
            ! std::all_of (text, dot, [] (char c) { return c >= '0' && c <= '9'; }))
            return false;

        size_t told = 0;

        for (const auto* c = text; c != dot; ++c)
            told = told * 10 + (size_t) (*c - '0');

        const auto characters = length - digits - 1;
        return told <= characters * 6 / 8;
    }
} // namespace

Lv2Instance::Urids::Urids (LV2_URID_Map& m)
{
    const auto map = [&m] (const char* uri) { return m.map (m.handle, uri); };

    atomBlank = map (LV2_ATOM__Blank);
    atomObject = map (LV2_ATOM__Object);
    atomDouble = map (LV2_ATOM__Double);
    atomFloat = map (LV2_ATOM__Float);
    atomInt = map (LV2_ATOM__Int);
    atomLong = map (LV2_ATOM__Long);
    atomString = map (LV2_ATOM__String);
    atomSequence = map (LV2_ATOM__Sequence);
    midiEvent = map (LV2_MIDI__MidiEvent);
    timePosition = map (LV2_TIME__Position);
    bar = map (LV2_TIME__bar);
    barBeat = map (LV2_TIME__barBeat);
    beat = map (LV2_TIME__beat);
    beatUnit = map (LV2_TIME__beatUnit);
    beatsPerBar = map (LV2_TIME__beatsPerBar);
    beatsPerMinute = map (LV2_TIME__beatsPerMinute);
    speed = map (LV2_TIME__speed);
    state = map (lv2::stateKey);
    oldState = map (lv2::oldStateKey);
}

std::unique_ptr<Lv2Instance> Lv2Instance::create (double sampleRate, const LV2_Feature* const* features,
                                                  int numChannels)
{
    auto* map = static_cast<LV2_URID_Map*> (const_cast<void*> (featureData (features, LV2_URID__map)));

    if (! std::isfinite (sampleRate) || sampleRate < 1000.0 || sampleRate > 1.0e6)
        return nullptr;

    const auto* changeRequest =
        static_cast<const lv2::PortChangeRequest*> (featureData (features, lv2::portChangeRequestUri));
    return std::unique_ptr<Lv2Instance> (new Lv2Instance (
        sampleRate, map, hostsBound (features, map), numChannels == 1 ? 1 : 2,
        changeRequest != nullptr && changeRequest->requestChange != nullptr ? changeRequest : nullptr));
}

Lv2Instance::OwnUridMap::OwnUridMap()
{
    map.handle = this;
    map.map = [] (LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
    {
        auto& known = static_cast<OwnUridMap*> (handle)->uris;
        const auto found = std::find (known.begin(), known.end(), uri);

        if (found != known.end())
            return (LV2_URID) (found - known.begin()) + 1;

        known.emplace_back (uri);
        return (LV2_URID) known.size();
    };
}

Lv2Instance::Lv2Instance (double rate, LV2_URID_Map* hostMap, int bound, int channels,
                          const lv2::PortChangeRequest* changeRequest)
    : ownMap (hostMap == nullptr ? std::make_unique<OwnUridMap>() : nullptr)
    , hostMapsUrids (hostMap != nullptr)
    , processor (std::make_unique<ZelmarAudioProcessor>())
    , urids (hostMap != nullptr ? *hostMap : ownMap->map)
    , settingsUrids (hostMap != nullptr ? *hostMap : ownMap->map)
    , sampleRate (rate)
    , maxBlockLength (bound)
    , numChannels (channels)
    , portChangeRequest (changeRequest)
{
    // The processor runs as many channels as its buses have: the mono plug-in's one.
    if (numChannels == 1)
        processor->setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    for (auto* parameter : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            parameters.push_back (ranged);
            parameterValues.push_back (processor->parameters.getRawParameterValue (ranged->getParameterID()));

            if (ranged->getParameterID() == ids::position)
                positionIndex = parameters.size() - 1;
        }

    lv2_atom_forge_init (&forge, hostMap != nullptr ? hostMap : &ownMap->map);

    for (auto& slot : memory)
        slot = std::numeric_limits<float>::quiet_NaN();
    controls.assign (parameters.size(), nullptr);
    lastControlValues = std::make_unique<std::atomic<float>[]> (parameters.size());
    heldByState.assign (parameters.size(), 0);

    for (const auto* parameter : parameters)
        portDefaults.push_back (parameter->convertFrom0to1 (parameter->getDefaultValue()));

    for (size_t i = 0; i < parameters.size(); ++i)
        lastControlValues[i] = std::numeric_limits<float>::quiet_NaN();
    processor->setPlayHead (&transport);
    positions.reserve (positionsPerBlock);
}

Lv2Instance::~Lv2Instance()
{
    processor->setPlayHead (nullptr);
    processor.reset();
}

void Lv2Instance::connectPort (std::uint32_t port, void* data) noexcept
{
    port = lv2::stereoIndexOf (port, numChannels);

    switch (port)
    {
    case lv2::inputLeft:
        inputs[0] = static_cast<const float*> (data);
        return;
    case lv2::inputRight:
        inputs[1] = static_cast<const float*> (data);
        return;
    case lv2::outputLeft:
        outputs[0] = static_cast<float*> (data);
        return;
    case lv2::outputRight:
        outputs[1] = static_cast<float*> (data);
        return;
    case lv2::events:
        // Without the host's URIDs nothing on the port can be read (lv2apply hands it a float).
        events = hostMapsUrids ? static_cast<const LV2_Atom_Sequence*> (data) : nullptr;
        return;
    case lv2::enabled:
        enabled = static_cast<const float*> (data);
        return;
    case lv2::latency:
        latency = static_cast<float*> (data);
        return;
    case lv2::notify:
        notify = hostMapsUrids ? static_cast<LV2_Atom_Sequence*> (data) : nullptr;
        return;
    case lv2::pedal:
        pedal = static_cast<float*> (data);
        return;
    case lv2::songTempo:
    case lv2::songBeatsPerBar:
    case lv2::songSpeed:
        songPorts[port - lv2::songTempo] = static_cast<const float*> (data);
        return;
    default:
        break;
    }

    if (port >= lv2::firstParameter && port < lv2::songTempo && port - lv2::firstParameter < controls.size())
        controls[port - lv2::firstParameter] = static_cast<const float*> (data);
}

void Lv2Instance::activate()
{
    transport.prepare (sampleRate);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlockLength);
    processor->prepareToPlay (sampleRate, maxBlockLength);
    midi.ensureSize ((size_t) midiBytesPerBlock);
    silence.setSize (1, maxBlockLength);
    silence.clear();
}

void Lv2Instance::deactivate()
{
    processor->releaseResources();
}

//==============================================================================
// A port sets its parameter when it moves: held to the parameter's range, and ignored while
// it holds no number, so the parameter keeps what it had.
bool Lv2Instance::applyControlPorts() noexcept
{
    const bool restored = stateHoldsParameters.exchange (false);

    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (controls[i] == nullptr)
            continue;

        const float value = *controls[i];

        if (! std::isfinite (value) || juce::exactlyEqual (value, lastControlValues[i].load()))
            continue;

        lastControlValues[i] = value;

        // After a state of 0.3.x the ports sit at their defaults (an old project has no values
        // for them): the state's sound stays until a port moves from there. A port the host has
        // set elsewhere is the host's word, also when first read after the restore (a host that
        // restores a state into a new instance whose ports it has already set).
        if (restored && heldByState[i] != 0 && juce::exactlyEqual (value, portDefaults[i]))
            continue;

        auto* parameter = parameters[i];
        const auto normalised = lv2::normalisedFromPort (*parameter, value);

        if (! juce::exactlyEqual (normalised, parameter->getValue()))
            setParameter (i, normalised);
    }

    if (restored)
        std::fill (heldByState.begin(), heldByState.end(), 0);

    return restored;
}

// The parameter's own value, and the real-unit copy that the processing and the state read, as
// the framework's parameter tree would set it from the parameter's listener call; that call
// would take two locks, and no listener in this binary needs it.
void Lv2Instance::setParameter (size_t index, float normalised) noexcept
{
    auto* parameter = parameters[index];
    parameter->setValue (normalised);
    parameterValues[index]->store (parameter->convertFrom0to1 (parameter->getValue()));
}

// Whether the parameter holds what its control port last gave it.
bool Lv2Instance::portGivesItsParameter (size_t index) const noexcept
{
    const float value = lastControlValues[index].load();

    if (! std::isfinite (value))
        return false;

    return juce::exactlyEqual (lv2::normalisedFromPort (*parameters[index], value), parameters[index]->getValue());
}

// The song's ports move the tempo, the meter and the speed at the block's start; a position the
// host tells in the block comes after them.
void Lv2Instance::followSongPorts() noexcept
{
    Lv2Transport::Position told;
    std::optional<double>* fields[] = { &told.beatsPerMinute, &told.beatsPerBar, &told.speed };
    bool moved = false;

    for (size_t i = 0; i < songPorts.size(); ++i)
    {
        if (songPorts[i] == nullptr)
            continue;

        const float value = *songPorts[i];

        if (std::isfinite (value) && ! juce::exactlyEqual (value, lastSongPorts[i]))
        {
            lastSongPorts[i] = value;
            *fields[i] = (double) value;
            moved = true;
        }
    }

    if (moved)
        transport.update (told);
}

bool Lv2Instance::readsSequence() const noexcept
{
    return events != nullptr && events->atom.type == urids.atomSequence;
}

void Lv2Instance::readEvents (std::uint32_t numSamples) noexcept
{
    positions.clear();

    if (! readsSequence())
        return;

    // A number of any of the types hosts send, read only when the atom holds its whole body.
    const auto number = [this] (const LV2_Atom* atom) -> std::optional<double>
    {
        if (atom == nullptr)
            return std::nullopt;
        if (atom->type == urids.atomDouble && atom->size >= sizeof (double))
            return ((const LV2_Atom_Double*) atom)->body;
        if (atom->type == urids.atomFloat && atom->size >= sizeof (float))
            return ((const LV2_Atom_Float*) atom)->body;
        if (atom->type == urids.atomInt && atom->size >= sizeof (int32_t))
            return ((const LV2_Atom_Int*) atom)->body;
        if (atom->type == urids.atomLong && atom->size >= sizeof (int64_t))
            return (double) ((const LV2_Atom_Long*) atom)->body;
        return std::nullopt;
    };

    LV2_ATOM_SEQUENCE_FOREACH (events, event)
    {
        // What runs past the sequence's end is not read, nor is anything after it.
        if (! lv2::Lv2AtomReading::fitsIn (*events, event))
            break;

        const auto& body = event->body;

        // The window's settings apply before the block plays: Learn armed now hears its MIDI.
        if (const auto settings = lv2::readSettings (body, settingsUrids))
        {
            applySettings (*settings);
            continue;
        }

        if (lv2::isRequest (body, settingsUrids))
        {
            settingsRequested = true;
            continue;
        }

        const auto* object = lv2::Lv2AtomReading::objectOf (body, urids.atomObject, urids.atomBlank);

        if (object == nullptr || object->body.otype != urids.timePosition)
            continue;

        if (positions.size() == positions.capacity())
            break;

        const auto property = [&number, object] (LV2_URID key)
        { return number (lv2::Lv2AtomReading::propertyOf (*object, key)); };

        const auto frame = (std::uint32_t) juce::jlimit<int64_t> (0, (int64_t) numSamples, event->time.frames);
        positions.push_back (
            { frame,
              { property (urids.bar), property (urids.barBeat), property (urids.beat), property (urids.beatUnit),
                property (urids.beatsPerBar), property (urids.beatsPerMinute), property (urids.speed) } });
    }
}

void Lv2Instance::run (std::uint32_t numSamples) noexcept
{
    if (latency != nullptr)
        *latency = (float) processor->getLatencySamples();

    const auto changes = blockChanges.load (std::memory_order_relaxed);
    blockChanges.store (changes + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    const bool restored = applyControlPorts();
    readEvents (numSamples);

    blockChanges.store (changes + 2, std::memory_order_release);
    followSongPorts();

    if (outputs[0] != nullptr && (numChannels == 1 || outputs[1] != nullptr))
    {
        size_t nextPosition = 0;
        nextEvent = readsSequence() ? lv2_atom_sequence_begin (&events->body) : nullptr;
        const auto total = (int) juce::jmin (numSamples, (std::uint32_t) std::numeric_limits<int>::max());

        // Chunks end where the host's bound ends one and where the song's position changes,
        // so that each chunk plays at the position the host gave for it. A block of no samples
        // is one chunk of none: its MIDI and its positions still count.
        int start = 0;

        do
        {
            while (nextPosition < positions.size() && positions[nextPosition].frame <= (std::uint32_t) start)
                transport.update (positions[nextPosition++].position);

            int end = juce::jmin (total, start + maxBlockLength);

            if (nextPosition < positions.size())
                end = juce::jmin (end, (int) positions[nextPosition].frame);

            playChunk (start, end - start);
            transport.advance (end - start);
            start = end;
        } while (start < total);
    }

    transport.nextBlock();

    if (pedal != nullptr)
        *pedal = processor->effectivePosition.load();

    notifySettings();
    requestPortChanges (restored);
}

// The host's controls show what plays where the ports cannot say it: the pedal a MIDI controller
// moved, and after a state of 0.3.x the parameters it holds (the ports then move to them, which
// ends the hold with the same values).
void Lv2Instance::requestPortChanges (bool restored) noexcept
{
    const float moved = processor->takeMidiPedalMove();

    if (portChangeRequest == nullptr)
        return;

    const auto request = [this] (size_t index, float value) {
        portChangeRequest->requestChange (portChangeRequest->handle, lv2::firstParameter + (std::uint32_t) index,
                                          value);
    };

    if (moved >= 0.0f)
        request (positionIndex, parameters[positionIndex]->convertFrom0to1 (moved));

    if (restored)
        for (size_t i = 0; i < parameters.size(); ++i)
            if (! portGivesItsParameter (i))
                request (i, parameterValues[i]->load());
}

void Lv2Instance::applySettings (const lv2::Lv2Settings& settings) noexcept
{
    auto& midiPedal = processor->getMidiPedal();

    if (settings.pedalController)
        midiPedal.setController (*settings.pedalController);

    if (settings.learning)
        midiPedal.setLearning (*settings.learning);

    auto& footswitch = processor->getFootswitch();

    if (settings.switchController)
        footswitch.setController (*settings.switchController);

    if (settings.switchLearning)
        footswitch.setLearning (*settings.switchLearning);

    if (settings.windowZoom && stateKeys::isOfferedZoom (*settings.windowZoom))
        processor->setWindowZoom (*settings.windowZoom);

    if (settings.memory)
        for (size_t i = 0; i < memory.size(); ++i)
            memory[i] = (*settings.memory)[i];

    if (settings.preset)
        presetName = *settings.preset;
}

lv2::Lv2Settings Lv2Instance::currentSettings() const noexcept
{
    lv2::Lv2Settings settings;
    auto& midiPedal = processor->getMidiPedal();
    settings.pedalController = midiPedal.getController();
    settings.learning = midiPedal.isLearning();
    settings.switchController = processor->getFootswitch().getController();
    settings.switchLearning = processor->getFootswitch().isLearning();
    settings.engaged = processor->isEngaged();

    if (const auto zoom = processor->getWindowZoom(); zoom != 0)
        settings.windowZoom = zoom;

    settings.memory = rememberedMemory();
    settings.preset = presetName;

    return settings;
}

lv2::Lv2Settings::Memory Lv2Instance::rememberedMemory() const noexcept
{
    lv2::Lv2Settings::Memory remembered;

    for (size_t i = 0; i < memory.size(); ++i)
        remembered[i] = memory[i].load (std::memory_order_relaxed);

    return remembered;
}

// The window hears the settings when it asks and whenever they change (a controller learnt, a
// state restored); the port holds an empty sequence otherwise.
void Lv2Instance::notifySettings() noexcept
{
    if (notify == nullptr)
        return;

    const auto capacity = notify->atom.size;

    // Without room for a sequence's body the host still gets an atom to read: an empty sequence.
    if (capacity < sizeof (LV2_Atom_Sequence_Body))
    {
        notify->atom.type = urids.atomSequence;
        notify->atom.size = 0;
        return;
    }

    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), sizeof (LV2_Atom) + capacity);
    LV2_Atom_Forge_Frame sequence;

    if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
        return;

    const auto settings = currentSettings();

    if (settingsRequested || settings != lastNotified)
        if (lv2_atom_forge_frame_time (&forge, 0) != 0 && lv2::forgeSettings (forge, settingsUrids, settings))
        {
            lastNotified = settings;
            settingsRequested = false;
        }

    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Instance::playChunk (int start, int length) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = inputs[ch] != nullptr ? inputs[ch] + start : silence.getReadPointer (0);
        float* out = outputs[ch] + start;

        if (in != out)
            std::memmove (out, in, sizeof (float) * (size_t) length);
    }

    midi.clear();

    // The events come in time order: this chunk's are the next ones before its end. One out of
    // order (a time before this chunk's) is dropped, as is one beyond the block.
    // A block of no samples still takes its events at its start.
    const auto end = start + juce::jmax (length, 1);

    // Only channel messages go in, each at the buffer's end; one earlier than the last goes to
    // its place, as the framework's addEvent would put it.
    std::int64_t lastFrame = start;

    for (; nextEvent != nullptr && ! lv2_atom_sequence_is_end (&events->body, events->atom.size, nextEvent) &&
           lv2::Lv2AtomReading::fitsIn (*events, nextEvent) && nextEvent->time.frames < end;
         nextEvent = lv2_atom_sequence_next (nextEvent))
    {
        const auto frame = nextEvent->time.frames;
        const auto& body = nextEvent->body;

        if (body.type != urids.midiEvent || frame < start || body.size == 0 || body.size > 3 ||
            (size_t) midi.data.size() + 16 > (size_t) midiBytesPerBlock)
            continue;

        const auto* bytes = static_cast<const juce::uint8*> (LV2_ATOM_BODY_CONST (&body));

        if (frame >= lastFrame)
            appendChannelMessage (midi, bytes, (int) body.size, (int) (frame - start));
        else if (bytes[0] >= 0x80 && bytes[0] < 0xf0)
            midi.addEvent (bytes, (int) body.size, (int) (frame - start));

        lastFrame = std::max (lastFrame, (std::int64_t) frame);
    }

    float* channels[2] = { outputs[0] + start, numChannels == 2 ? outputs[1] + start : nullptr };
    chunk.setDataToReferTo (channels, numChannels, length);

    if (enabled != nullptr && *enabled < 0.5f)
        processor->processBlockBypassed (chunk, midi);
    else
        processor->processBlock (chunk, midi);
}

//==============================================================================
LV2_State_Status Lv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (! hostMapsUrids)
        return LV2_STATE_ERR_NO_FEATURE;

    // What the ports and the window gave, as the latest block left it (a block applying them on
    // the audio thread meanwhile is waited out, never stopped).
    lv2::Lv2Settings::Memory remembered;
    std::vector<char> givenByPorts (parameters.size());

    for (;;)
    {
        const auto before = blockChanges.load (std::memory_order_acquire);

        if ((before & 1) == 0)
        {
            remembered = rememberedMemory();

            for (size_t i = 0; i < parameters.size(); ++i)
                givenByPorts[i] = portGivesItsParameter (i) ? 1 : 0;

            std::atomic_thread_fence (std::memory_order_acquire);

            if (blockChanges.load (std::memory_order_relaxed) == before)
                break;
        }

        std::this_thread::yield();
    }

    lv2::Lv2VoicingMemory::write (*processor, remembered);

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (xml == nullptr)
        return LV2_STATE_ERR_UNKNOWN;

    // The parameters travel as the ports' values. Only one that its port does not give (a
    // restored state of 0.3.x still playing) stays in the state, so that it plays again.
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (givenByPorts[i] != 0)
            if (auto* child = xml->getChildByAttribute ("id", parameters[i]->getParameterID()))
                xml->removeChildElement (child, true);
    }

    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    return store (handle, urids.state, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, urids.atomString,
                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    const auto restoresBefore = processor->getLastRestoredPreset().first;
    const auto status = restoreFrom (retrieve, handle);

    // A preset tells the window its name; a project's state leaves the name the window shows.
    if (const auto [restores, name] = processor->getLastRestoredPreset();
        restores != restoresBefore && name.isNotEmpty())
        presetName = lv2::Lv2Settings::presetName (name.toRawUTF8(), name.getNumBytesAsUTF8());

    // The window hears what the restored state remembers at the next block.
    const auto remembered = lv2::Lv2VoicingMemory::read (*processor);
    for (size_t i = 0; i < memory.size(); ++i)
        memory[i] = remembered[i];

    return status;
}

LV2_State_Status Lv2Instance::restoreFrom (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (! hostMapsUrids)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    std::uint32_t type = 0, flags = 0;

    if (const auto* data = retrieve (handle, urids.state, &size, &type, &flags); data != nullptr)
    {
        if (type != urids.atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        if (size > largestStateBytes)
            return LV2_STATE_ERR_UNKNOWN;

        const auto* text = static_cast<const char*> (data);
        const auto length = strnlen (text, size);

        // The same care as for any saved state: well-formed text, no document type that could
        // make the XML reader expand entities without end.
        if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (text), (int) length) ||
            textDeclaresDocumentType (text, length))
            return LV2_STATE_SUCCESS;

        // The framework's reader takes an element cut short as if it were complete; a state cut
        // short is no state.
        const auto document = juce::String::fromUTF8 (text, (int) length).trim();

        if (! document.endsWith ("/>") && ! document.endsWith ("</PARAMETERS>"))
            return LV2_STATE_SUCCESS;

        if (auto xml = juce::parseXML (document))
            restoreWithTheParameters (*xml);

        return LV2_STATE_SUCCESS;
    }

    if (const auto* data = retrieve (handle, urids.oldState, &size, &type, &flags); data != nullptr)
    {
        if (type != urids.atomString)
            return LV2_STATE_ERR_BAD_TYPE;

        if (size > largestOldStateBytes)
            return LV2_STATE_ERR_UNKNOWN;

        const auto* text = static_cast<const char*> (data);
        const auto length = strnlen (text, size);

        // Base 64 is ASCII: anything else is no state of 0.3.x.
        if (std::any_of (text, text + length, [] (char c) { return (unsigned char) c >= 0x80; }) ||
            ! holdsTheSizeItTells (text, length))
            return LV2_STATE_SUCCESS;

        juce::MemoryBlock blob;

        if (blob.fromBase64Encoding (juce::String (text, length)))
        {
            const auto before = processor->getLastRestoredPreset().first;
            processor->setStateInformation (blob.getData(), (int) blob.getSize());

            // The whole state set every parameter, each until its port moves.
            if (processor->getLastRestoredPreset().first != before)
                holdParameters (std::vector<char> (parameters.size(), 1));
        }

        return LV2_STATE_SUCCESS;
    }

    return LV2_STATE_ERR_NO_PROPERTY;
}

// A state holds the parameters that its ports did not give when it was saved (all of them, for
// a state of 0.3.x); the rest keep the values their ports gave them.
void Lv2Instance::restoreWithTheParameters (juce::XmlElement& state)
{
    std::vector<char> carried;

    for (auto* parameter : parameters)
    {
        auto* entry = state.getChildByAttribute ("id", parameter->getParameterID());
        carried.push_back (entry != nullptr && entry->hasAttribute ("value") ? 1 : 0);

        if (carried.back() != 0)
            continue;

        // An entry without a value would give the parameter its default: the port's stays.
        if (entry != nullptr)
            state.removeChildElement (entry, true);

        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", parameter->getParameterID());
        child->setAttribute ("value",
                             (double) processor->parameters.getRawParameterValue (parameter->getParameterID())->load());
    }

    const auto before = processor->getLastRestoredPreset().first;
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    if (processor->getLastRestoredPreset().first == before)
        return;

    holdParameters (carried);

    // What the state does not carry is its port's again, from the next block, also where the
    // port has not moved: a preset whose port values equal what the ports held under a state of
    // 0.3.x still sets them.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (carried[i] == 0)
            lastControlValues[i] = std::numeric_limits<float>::quiet_NaN();
}

void Lv2Instance::holdParameters (const std::vector<char>& held)
{
    heldByState = held;
    stateHoldsParameters = std::find (held.begin(), held.end(), 1) != held.end();
}
} // namespace dravik

#include "plugin/ZelmarAudioProcessor.h"

#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/SavedStateText.h"
#include "plugin/StateKeys.h"

namespace
{
constexpr double pedalRampSeconds = 0.02;
constexpr int coefficientUpdateInterval = 32;

namespace stateKeys = dravik::stateKeys;

// The crossfade holds blocks of at least this many samples whatever the host announced.
constexpr int bypassChunkSamples = 8192;

// A stretch through the wah voice and the electronics, sample by sample, for a number of channels
// known here, so that the loop over them unrolls. The electronics run in the same loop as the wah
// voice, whose chain through tanh is serial: the processor overlaps the two, which matters most in
// mono.
template <int numChannels>
void playStretch (dravik::WahVoice& voice, std::array<dravik::ElectronicsStage, 2>& electronics, float* const* channels,
                  int start, int length) noexcept
{
    float* samples[(size_t) numChannels];

    for (int ch = 0; ch < numChannels; ++ch)
        samples[ch] = channels[ch] + start;

    for (int j = 0; j < length; ++j)
        for (int ch = 0; ch < numChannels; ++ch)
            samples[ch][j] = electronics[(size_t) ch].processSample (voice.processSample (ch, samples[ch][j]));
}

} // namespace

ZelmarAudioProcessor::ZelmarAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
    , values (parameters)
    , positionParameter (*parameters.getParameter (dravik::ids::position))
    , pedalHostRelay (positionParameter)
{
}

ZelmarAudioProcessor::~ZelmarAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout ZelmarAudioProcessor::createParameterLayout()
{
    return dravik::createParameterLayout();
}

//==============================================================================
const juce::String ZelmarAudioProcessor::getName() const
{
    return "Dravik Orrel";
}
double ZelmarAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool ZelmarAudioProcessor::acceptsMidi() const
{
    return true;
}
bool ZelmarAudioProcessor::producesMidi() const
{
    return false;
}
bool ZelmarAudioProcessor::hasEditor() const
{
    return true;
}
int ZelmarAudioProcessor::getNumPrograms()
{
    return 1;
}
int ZelmarAudioProcessor::getCurrentProgram()
{
    return 0;
}
void ZelmarAudioProcessor::setCurrentProgram (int) {}
const juce::String ZelmarAudioProcessor::getProgramName (int)
{
    return {};
}
void ZelmarAudioProcessor::changeProgramName (int, const juce::String&) {}

bool ZelmarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output =
        layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    const auto input =
        layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    return input == output;
}

//==============================================================================
void ZelmarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = [this]
    {
        const juce::ScopedLock lock (stateLock);
        return parameters.copyState();
    }();

    if (const auto xml = state.createXml())
    {
        // The expression controller is what a state without an entry means, so only another
        // choice is written.
        if (const auto controller = midiPedal.getController(); controller != dravik::MidiPedal::expressionController)
            xml->setAttribute (stateKeys::pedalController, controller);

        if (const auto controller = footswitch.getController(); controller != dravik::MidiPedal::footswitchController)
            xml->setAttribute (stateKeys::switchController, controller);

        if (! engageSwitch.isSwitchedOn())
            xml->setAttribute (stateKeys::engaged, 0);

        // Once a window has set the zoom, even to 100 %, the project reopens at it rather than
        // at whatever default the musician has by then.
        if (const auto zoom = windowZoom.load(); zoom != 0)
            xml->setAttribute (stateKeys::windowZoom, zoom);

        copyXmlToBinary (*xml, destData);
    }
}

void ZelmarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! dravik::holdsWellFormedText (data, sizeInBytes) || dravik::declaresDocumentType (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The root name is matched regardless of letter case, as the framework's own
    // check does, without its debug warning about mixed case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    dravik::tidyForTheTree (*xml);

    // A preset sets the sound; the MIDI pedal's controller stays as the musician has it.
    const juce::Identifier presetNameKey (stateKeys::presetName);

    if (! xml->hasAttribute (presetNameKey))
    {
        restorePedalControllerFrom (*xml);
        restoreSwitchFrom (*xml);
    }

    auto restored = juce::ValueTree::fromXml (*xml);
    restored.removeProperty (stateKeys::pedalController, nullptr);
    restored.removeProperty (stateKeys::switchController, nullptr);
    restored.removeProperty (stateKeys::engaged, nullptr);
    // A state without a zoom (a preset, or a project saved before the window set one) leaves
    // the window as it is: loading a sound must not resize the window the musician is looking at.
    if (xml->hasAttribute (stateKeys::windowZoom))
        windowZoom = stateKeys::readZoomPercent (xml->getStringAttribute (stateKeys::windowZoom))
                         .value_or (stateKeys::unzoomedPercent);

    restored.removeProperty (stateKeys::windowZoom, nullptr);

    const auto presetName = restored[presetNameKey].toString().trim();
    restored.removeProperty (presetNameKey, nullptr);
    dravik::dropUnreadableValues (restored, parameters);
    keepParametersMissingFrom (restored);

    // A restored state ends Learn, and a MIDI pedal move not yet handed to the host is older
    // than the state: neither may overwrite what was just restored.
    midiPedal.setLearning (false);
    footswitch.setLearning (false);
    pedalHostRelay.discardPending();
    pedalRestored = true;

    const juce::ScopedLock lock (stateLock);
    parameters.replaceState (restored);
    restoredPresetName = presetName;
    ++numStatesRestored;
}

std::pair<int, juce::String> ZelmarAudioProcessor::getLastRestoredPreset() const
{
    const juce::ScopedLock lock (stateLock);
    return { numStatesRestored, restoredPresetName };
}

void ZelmarAudioProcessor::notePresetRestoredElsewhere (const juce::String& presetName)
{
    const juce::ScopedLock lock (stateLock);
    restoredPresetName = presetName;
    ++numStatesRestored;
}

// A project saved before a parameter existed has no entry for it. One of the original
// fifteen keeps its current value: the framework alone would drop it to its default and
// leave an entry without a value in the next save. A pedal driver's or engaging's setting
// takes its default, so an older project plays as it always did.
void ZelmarAudioProcessor::keepParametersMissingFrom (juce::ValueTree& restored) const
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    const auto addIfMissing = [&] (const char* id, float value)
    {
        for (const auto& child : restored)
            if (child.hasType (paramType) && child[idKey].toString() == id)
                return;

        juce::ValueTree child (paramType);
        child.setProperty (idKey, juce::String (id), nullptr);
        child.setProperty (valueKey, (double) value, nullptr);
        restored.appendChild (child, nullptr);
    };

    for (const auto* id : dravik::ids::all)
        addIfMissing (id, parameters.getRawParameterValue (id)->load());

    const auto addDefault = [&] (const char* id)
    {
        const auto* parameter = parameters.getParameter (id);
        addIfMissing (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    };

    for (const auto* id : dravik::ids::drivers)
        addDefault (id);

    for (const auto* id : dravik::ids::engage)
        addDefault (id);
}

// A project saved before the footswitch existed has it on CC 64 and engaged.
void ZelmarAudioProcessor::restoreSwitchFrom (const juce::XmlElement& xml)
{
    footswitch.setController (stateKeys::readControllerNumber (xml.getStringAttribute (stateKeys::switchController))
                                  .value_or (dravik::MidiPedal::footswitchController));
    engageSwitch.setSwitchedOn (xml.getStringAttribute (stateKeys::engaged) != "0");
}

// A state without a controller (saved before the MIDI pedal belonged to the plug-in) or
// with one that is no controller number gives the expression controller, CC 11.
void ZelmarAudioProcessor::restorePedalControllerFrom (const juce::XmlElement& xml)
{
    midiPedal.setController (stateKeys::readControllerNumber (xml.getStringAttribute (stateKeys::pedalController))
                                 .value_or (dravik::MidiPedal::expressionController));
}

//==============================================================================
void ZelmarAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    wahVoice.prepare (sampleRate);

    positionSmoother.reset ((int) std::floor (pedalRampSeconds * sampleRate));
    positionSmoother.setCurrentAndTargetValue (values.position.load());

    for (auto& stage : electronics)
        stage.prepare (sampleRate);

    hushStage.prepare (sampleRate);
    airGlow.prepare (sampleRate);

    envelopeFollower.prepare (sampleRate);
    pedalLfo.prepare (sampleRate);
    engageSwitch.prepare (sampleRate);
    transportWatch.prepare (sampleRate);

    // The glow path's filters are what delay the sound; the rest of the chain adds nothing.
    if (getLatencySamples() != dravik::AirGlowStage::latencySamples)
        setLatencySamples (dravik::AirGlowStage::latencySamples);

    bypassCrossfade.prepare (sampleRate, dravik::AirGlowStage::latencySamples,
                             juce::jmax (maximumExpectedSamplesPerBlock, bypassChunkSamples));
}

void ZelmarAudioProcessor::releaseResources()
{
    wahVoice.reset();

    for (auto& stage : electronics)
        stage.reset();

    hushStage.reset();
    airGlow.reset();
    envelopeFollower.reset();
    bypassCrossfade.reset();
}

void ZelmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    if (! processingForCrossfade)
        if (const bool engaged = beginHostBlock (midiMessages, buffer.getNumSamples());
            processAcrossBypass (buffer, midiMessages, ! engaged))
            return;

    juce::ScopedNoDenormals noDenormals;

    const int totalIns = getTotalNumInputChannels();
    const int totalOuts = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    const int modeRaw = (int) values.mode.load();
    const int modeIndex = juce::jlimit (0, 3, modeRaw);

    if (modeIndex != wahVoice.getModeIndex())
        wahVoice.selectMode (modeIndex);

    if (modeRaw == dravik::manualModeIndex)
        wahVoice.applyManualRange (values.wahLow.load(), values.wahHigh.load());

    const float outputDb = values.output.load();
    const float gain = outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;

    const float pedalLow = values.pedalLow.load();
    const float pedalHigh = values.pedalHigh.load();
    const float invert = values.invert.load();
    const float position = blockPosition;

    const auto source = (PedalSource) juce::jlimit (0, 2, (int) values.pedalSource.load());
    const bool driven = source != PedalSource::pedal;
    const bool followsEnvelope = source == PedalSource::envelope;

    if (driven)
        beginDriverBlock (source);
    else
        positionSmoother.setTargetValue (dravik::WahVoice::mapPedal (position, pedalLow, pedalHigh, invert));

    lastSource = source;

    // Never trust the layout beyond the buffer the host actually handed over.
    const int numChannels = juce::jmin (juce::jmin (totalIns, totalOuts, 2), buffer.getNumChannels());
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int ch = 0; ch < numChannels; ++ch)
        electronics[(size_t) ch].setTargets (values.iron.load(), values.sag.load(), values.presence.load(),
                                             values.depth.load());

    float published = positionSmoother.getCurrentValue();

    // The block runs in stretches of 32 samples, counted from its start whatever its size: the
    // coefficients follow the pedal once a stretch, and a driver moves the pedal's target at the
    // same rhythm, so the smoothing carries its sweep exactly as it carries a pedal the host moves.
    for (int start = 0; start < numSamples; start += coefficientUpdateInterval)
    {
        const int length = juce::jmin (coefficientUpdateInterval, numSamples - start);

        if (driven)
        {
            positionSmoother.setTargetValue (
                dravik::WahVoice::mapPedal (driverPedal (source, length), pedalLow, pedalHigh, invert));

            // The envelope hears the playing before the wah (the louder channel leads): the
            // samples up to the next reading, before the loop below replaces them.
            if (followsEnvelope)
                envelopeFollower.process (channels, numChannels, start, length);
        }

        wahVoice.updateCoefficients (positionSmoother.getNextValue());
        published = advanceSmoothing (length - 1);

        if (numChannels == 2)
            playStretch<2> (wahVoice, electronics, channels, start, length);
        else if (numChannels == 1)
            playStretch<1> (wahVoice, electronics, channels, start, length);
    }

    wahVoice.flushStates();
    envelopeFollower.flushStates();

    for (int ch = 0; ch < numChannels; ++ch)
        electronics[(size_t) ch].endBlock();

    hushStage.setAmountTarget (juce::jlimit (0.0f, 1.0f, values.hush.load()));
    hushStage.process (channels, numChannels, numSamples);

    airGlow.setAirTarget (juce::jlimit (0.0f, 6.0f, values.air.load()));
    airGlow.setGlowTarget (juce::jlimit (0.0f, 1.0f, values.glow.load()));
    // A host may hand over a buffer without channels while a bus is switched off. Every
    // layout the plug-in accepts has one or two channels; should a host call with a
    // buffer but a layout of none, the stage still runs one channel rather than none.
    if (buffer.getNumChannels() > 0)
        airGlow.process (channels, juce::jlimit (1, juce::jmin (2, buffer.getNumChannels()), numChannels), numSamples);

    // At 0 dB the gain is exactly 1, which leaves every sample as it is: each is the result of
    // the stages' arithmetic, so never a signalling NaN, nor a denormal while they are flushed.
    if (! juce::exactlyEqual (gain, 1.0f))
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (channels[ch], gain, numSamples);

    for (int ch = numChannels; ch < juce::jmin (totalOuts, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    effectivePosition.store (published);
}

// The pedal's smoothing over the samples of a stretch after its first, one step a sample as the
// ramp is defined (a sum of steps, not a jump, so it ends where sample-by-sample smoothing ends);
// nothing but the stretch's end is read, so it runs apart from the audio.
float ZelmarAudioProcessor::advanceSmoothing (int samples) noexcept
{
    if (! positionSmoother.isSmoothing())
        return positionSmoother.getCurrentValue();

    auto smoother = positionSmoother;

    for (int i = 0; i < samples && smoother.isSmoothing(); ++i)
        smoother.getNextValue();

    positionSmoother = smoother;
    return positionSmoother.getCurrentValue();
}

// "position", or the MIDI pedal's value while the host has not yet taken it over. A value
// that arrives in a block plays from that block, as the same value automated before it would.
float ZelmarAudioProcessor::pedalPositionFor (const juce::MidiBuffer& midi) noexcept
{
    const float automated = values.position.load();

    // After a restore the restored "Pedal" plays, whatever MIDI moved before it.
    if (pedalRestored.exchange (false))
        midiHoldsThePedal = false;

    if (const int value = midiPedal.lastValueIn (midi, footswitch.getController()); value >= 0)
    {
        const float normalised = (float) value / 127.0f;
        midiPosition = positionParameter.convertFrom0to1 (normalised);
        positionWhenMidiMoved = automated;
        midiHoldsThePedal = true;
        pedalHostRelay.post (normalised);
    }
    else if (midiHoldsThePedal && ! juce::exactlyEqual (automated, positionWhenMidiMoved))
    {
        midiHoldsThePedal = false;
    }

    return midiHoldsThePedal ? midiPosition : automated;
}

dravik::PedalLfo::Transport ZelmarAudioProcessor::readTransport() const
{
    dravik::PedalLfo::Transport transport;

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto bpm = info->getBpm())
            {
                transport.hasTempo = true;
                transport.bpm = *bpm;
            }

            if (const auto quarterNotes = info->getPpqPosition())
            {
                transport.hasPosition = true;
                transport.quarterNotes = *quarterNotes;
            }

            transport.isPlaying = info->getIsPlaying();
        }
    }

    return transport;
}

// Whether the host's playback started, stopped or moved elsewhere since the last block.
bool ZelmarAudioProcessor::transportMoved (int numSamples)
{
    dravik::TransportWatch::Position position;

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            position.isPlaying = info->getIsPlaying();

            if (const auto sample = info->getTimeInSamples())
                position.sample = *sample;

            if (const auto quarterNotes = info->getPpqPosition())
                position.quarterNotes = *quarterNotes;

            if (const auto bpm = info->getBpm(); bpm && *bpm > 0.0)
                position.bpm = *bpm;
        }
    }

    return transportWatch.moved (position, numSamples);
}

void ZelmarAudioProcessor::beginDriverBlock (PedalSource source) noexcept
{
    if (source == PedalSource::envelope)
    {
        // Switched on, the envelope starts from silence rather than from a level heard long ago.
        if (lastSource != PedalSource::envelope)
            envelopeFollower.reset();

        envelopeFollower.setTimes (values.envAttack.load(), values.envRelease.load());
        return;
    }

    pedalLfo.beginBlock (values.lfoRate.load(), (int) values.lfoSync.load(),
                         (dravik::PedalLfo::Shape) juce::jlimit (0, 2, (int) values.lfoShape.load()), readTransport());
}

float ZelmarAudioProcessor::driverPedal (PedalSource source, int samplesToNextUpdate) noexcept
{
    if (source == PedalSource::envelope)
        return dravik::EnvelopeFollower::pedalFor (envelopeFollower.getLevelDb(), values.envSensitivity.load(),
                                                   values.envDirection.load() > 0.5f);

    return pedalLfo.next (samplesToNextUpdate);
}

void ZelmarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    beginHostBlock (midiMessages, buffer.getNumSamples());
    processAcrossBypass (buffer, midiMessages, true);
}

// What a block the host hands over plays, once for the whole block however it is then cut:
// the pedal (the MIDI pedal included), and whether the wah is engaged. Disengaged plays what
// the host's bypass plays.
bool ZelmarAudioProcessor::beginHostBlock (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    blockPosition = pedalPositionFor (midi);

    const auto mode = (dravik::EngageSwitch::Mode) juce::jlimit (0, 3, (int) values.engageMode.load());

    if (transportMoved (numSamples))
        engageSwitch.reset();

    footswitch.forEachValueIn (midi, midiPedal.getController(),
                               [this, mode] (int value, int samplePosition)
                               { engageSwitch.switchMoved (mode, value, samplePosition); });

    const bool now = engageSwitch.nextBlock (mode, blockPosition, values.engageThreshold.load() * 0.01f,
                                             values.engageDelay.load(), numSamples);
    engaged.store (now, std::memory_order_relaxed);
    return now;
}

// Runs the block through the chain whether bypassed or not, so that the filters follow the
// sound, and blends it with the delayed input while bypassed or while a switch fades. A block
// that plays processed only is left to the caller, after its input has been remembered.
// Blocks longer than the crossfade holds (beyond what the host announced) go in chunks.
bool ZelmarAudioProcessor::processAcrossBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                                bool bypassed)
{
    // The channels the frame processes.
    const int numChannels =
        juce::jmin (juce::jmin (getTotalNumInputChannels(), getTotalNumOutputChannels(), 2), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (! bypassCrossfade.needsBlend (bypassed))
    {
        if (! bypassed)
            bypassCrossfade.keepHistory (buffer.getArrayOfReadPointers(), numChannels, numSamples);

        return false;
    }

    const juce::ScopedValueSetter<bool> inCrossfade (processingForCrossfade, true);
    const int capacity = bypassCrossfade.getCapacity();

    for (int start = 0; start == 0 || start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);
        bypassChunk.setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        bypassCrossfade.takeDry (bypassChunk.getArrayOfReadPointers(), numChannels, length);
        processBlock (bypassChunk, start == 0 ? midiMessages : noMidi);
        bypassCrossfade.blend (bypassChunk.getArrayOfWritePointers(), numChannels, length, bypassed);
    }

    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelmarAudioProcessor();
}

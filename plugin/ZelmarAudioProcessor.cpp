#include "plugin/ZelmarAudioProcessor.h"

#include "editor/ZelmarAudioProcessorEditor.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/SavedStateText.h"

namespace
{
constexpr double pedalRampSeconds = 0.02;
constexpr int coefficientUpdateInterval = 32;

} // namespace

ZelmarAudioProcessor::ZelmarAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    namespace ids = dravik::ids;
    positionValue = parameters.getRawParameterValue (ids::position);
    modeValue = parameters.getRawParameterValue (ids::mode);
    outputValue = parameters.getRawParameterValue (ids::output);
    pedalLowValue = parameters.getRawParameterValue (ids::pedalLow);
    pedalHighValue = parameters.getRawParameterValue (ids::pedalHigh);
    invertValue = parameters.getRawParameterValue (ids::invert);
    wahLowValue = parameters.getRawParameterValue (ids::wahLow);
    wahHighValue = parameters.getRawParameterValue (ids::wahHigh);
    ironValue = parameters.getRawParameterValue (ids::elecIron);
    sagValue = parameters.getRawParameterValue (ids::elecSag);
    presenceValue = parameters.getRawParameterValue (ids::elecPresence);
    depthValue = parameters.getRawParameterValue (ids::elecDepth);
    airValue = parameters.getRawParameterValue (ids::elecAir);
    glowValue = parameters.getRawParameterValue (ids::elecGlow);
    hushValue = parameters.getRawParameterValue (ids::hush);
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

juce::AudioProcessorEditor* ZelmarAudioProcessor::createEditor()
{
    return new ZelmarAudioProcessorEditor (*this);
}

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
        copyXmlToBinary (*xml, destData);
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
    auto restored = juce::ValueTree::fromXml (*xml);
    dravik::dropUnreadableValues (restored, parameters);
    keepParametersMissingFrom (restored);

    const juce::ScopedLock lock (stateLock);
    parameters.replaceState (restored);
}

// A project saved before a parameter existed has no entry for it. That parameter
// keeps its current value: the framework alone would drop it to its default and
// leave an entry without a value in the next save.
void ZelmarAudioProcessor::keepParametersMissingFrom (juce::ValueTree& restored) const
{
    static const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    for (const auto* id : dravik::ids::all)
    {
        bool present = false;
        for (const auto& child : restored)
            present = present || (child.hasType (paramType) && child[idKey].toString() == id);

        if (! present)
        {
            juce::ValueTree child (paramType);
            child.setProperty (idKey, juce::String (id), nullptr);
            child.setProperty (valueKey, (double) parameters.getRawParameterValue (id)->load(), nullptr);
            restored.appendChild (child, nullptr);
        }
    }
}

//==============================================================================
void ZelmarAudioProcessor::prepareToPlay (double sampleRate, int)
{
    wahVoice.prepare (sampleRate);

    positionSmoother.reset ((int) std::floor (pedalRampSeconds * sampleRate));
    positionSmoother.setCurrentAndTargetValue (positionValue->load());

    for (auto& stage : electronics)
        stage.prepare (sampleRate);

    hushStage.prepare (sampleRate);
    airGlow.prepare (sampleRate);

    // The glow path's filters are what delay the sound; the rest of the chain adds nothing.
    if (getLatencySamples() != dravik::AirGlowStage::latencySamples)
        setLatencySamples (dravik::AirGlowStage::latencySamples);
}

void ZelmarAudioProcessor::releaseResources()
{
    wahVoice.reset();

    for (auto& stage : electronics)
        stage.reset();

    hushStage.reset();
    airGlow.reset();
}

void ZelmarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int totalIns = getTotalNumInputChannels();
    const int totalOuts = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    const int modeRaw = (int) modeValue->load();
    const int modeIndex = juce::jlimit (0, 3, modeRaw);

    if (modeIndex != wahVoice.getModeIndex())
        wahVoice.selectMode (modeIndex);

    if (modeRaw == dravik::manualModeIndex)
        wahVoice.applyManualRange (wahLowValue->load(), wahHighValue->load());

    const float outputDb = outputValue->load();
    const float gain = outputDb > -100.0f ? std::pow (10.0f, outputDb * 0.05f) : 0.0f;

    positionSmoother.setTargetValue (dravik::WahVoice::mapPedal (positionValue->load(), pedalLowValue->load(),
                                                                 pedalHighValue->load(), invertValue->load()));

    // Never trust the layout beyond the buffer the host actually handed over.
    const int numChannels = juce::jmin (juce::jmin (totalIns, totalOuts, 2), buffer.getNumChannels());
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int ch = 0; ch < numChannels; ++ch)
        electronics[(size_t) ch].setTargets (ironValue->load(), sagValue->load(), presenceValue->load(),
                                             depthValue->load());

    float published = positionSmoother.getCurrentValue();

    for (int j = 0; j < numSamples; ++j)
    {
        const float pos = positionSmoother.getNextValue();
        published = pos;

        // The coefficients follow the pedal every 32 samples, counted from the start of
        // each block: the rhythm restarts with every block, whatever its size.
        if (j % coefficientUpdateInterval == 0)
            wahVoice.updateCoefficients (pos);

        // The electronics run in the same loop as the wah voice, whose chain through tanh
        // is serial: the processor overlaps the two, which matters most in mono.
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][j] = electronics[(size_t) ch].processSample (wahVoice.processSample (ch, channels[ch][j]));
    }

    wahVoice.flushStates();

    for (int ch = 0; ch < numChannels; ++ch)
        electronics[(size_t) ch].endBlock();

    hushStage.setAmountTarget (juce::jlimit (0.0f, 1.0f, hushValue->load()));
    hushStage.process (channels, numChannels, numSamples);

    airGlow.setAirTarget (juce::jlimit (0.0f, 6.0f, airValue->load()));
    airGlow.setGlowTarget (juce::jlimit (0.0f, 1.0f, glowValue->load()));
    // A host may hand over a buffer without channels while a bus is switched off. Every
    // layout the plug-in accepts has one or two channels; should a host call with a
    // buffer but a layout of none, the stage still runs one channel rather than none.
    if (buffer.getNumChannels() > 0)
        airGlow.process (channels, juce::jlimit (1, juce::jmin (2, buffer.getNumChannels()), numChannels), numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch], gain, numSamples);

    for (int ch = numChannels; ch < juce::jmin (totalOuts, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    effectivePosition.store (published);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelmarAudioProcessor();
}

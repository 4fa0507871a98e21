#include "plugin/ZelmarAudioProcessor.h"

#include "editor/ZelmarAudioProcessorEditor.h"
#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"

namespace
{
constexpr double pedalRampSeconds = 0.02;
constexpr int coefficientUpdateInterval = 32;

// A saved state is an eight-byte header (a magic number and the text's length) and XML in
// UTF-8. Text that is not well-formed UTF-8 was never written by the plug-in: such a state
// is left alone rather than decoded into whatever its bytes happen to spell.
bool holdsUtf8Text (const void* data, int sizeInBytes)
{
    constexpr int headerBytes = 8;

    if (sizeInBytes <= headerBytes)
        return true;

    const auto textBytes = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    return textBytes <= 0 ||
           ZelmarAudioProcessor::isWellFormedUtf8 (static_cast<const unsigned char*> (data) + headerBytes,
                                                   juce::jmin (sizeInBytes - headerBytes, textBytes));
}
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
    if (! holdsUtf8Text (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The root name is matched regardless of letter case, as the framework's own
    // check does, without its debug warning about mixed case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    tidyForTheTree (*xml);
    auto restored = juce::ValueTree::fromXml (*xml);
    dropUnreadableValuesFrom (restored);
    keepParametersMissingFrom (restored);

    const juce::ScopedLock lock (stateLock);
    parameters.replaceState (restored);
}

// Whether the bytes are well-formed UTF-8: every sequence complete, of continuation bytes,
// neither overlong nor a surrogate nor beyond U+10FFFF. The framework's own check lets
// malformed sequences pass, and its XML reader then runs past the end of the text.
bool ZelmarAudioProcessor::isWellFormedUtf8 (const unsigned char* bytes, int numBytes)
{
    for (int i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80                      ? 0
                          : (lead >= 0xc2 && lead <= 0xdf) ? 1
                          : (lead >= 0xe0 && lead <= 0xef) ? 2
                          : (lead >= 0xf0 && lead <= 0xf4) ? 3
                                                           : -1;

        if (extra < 0 || i + extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        const auto second = extra > 0 ? bytes[i + 1] : 0;
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
            (lead == 0xf4 && second > 0x8f))
            return false;

        i += extra + 1;
    }

    return true;
}

// What the plug-in never writes and the state tree cannot hold is tidied away before the
// tree is built. The tree has no place for text between elements: it is dropped, as the
// framework would drop it with a warning.
void ZelmarAudioProcessor::tidyForTheTree (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    // The state tree reads the first of two attributes with one name, while the next save
    // would write the last: only the first is kept, so that what is saved is what plays.
    juce::StringArray seen, names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto property = name.startsWith ("base64:") ? name.substring (7) : name;

        if (! seen.contains (property))
        {
            seen.add (property);
            names.add (name);
            values.add (element.getAttributeValue (i));
        }
    }

    if (names.size() < element.getNumAttributes())
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (names[i], values[i]);
    }

    for (auto* child : element.getChildIterator())
        tidyForTheTree (*child);
}

// A parameter's value that is no number ("", "abc", "nan", binary data) is dropped, so that
// the parameter takes its default, as for an entry without a value: the framework alone
// would read it as 0, or as not-a-number, which no parameter can hold. An exponent too long
// for the framework's number reader is shortened as typed text is.
void ZelmarAudioProcessor::dropUnreadableValuesFrom (juce::ValueTree& restored) const
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : restored)
    {
        if (parameters.getParameter (child[idKey].toString()) == nullptr || ! child.hasProperty (valueKey))
            continue;

        const auto& value = child[valueKey];
        const auto text = value.isString() ? value.toString().trimStart() : juce::String();
        const auto digitAt = text.startsWithChar ('-') || text.startsWithChar ('+') ? 1 : 0;
        const auto readable = juce::CharacterFunctions::isDigit (text[digitAt]) ||
                              (text[digitAt] == '.' && juce::CharacterFunctions::isDigit (text[digitAt + 1]));

        if (! readable)
            child.removeProperty (valueKey, nullptr);
        else if (const auto inRange = dravik::withExponentInRange (text); inRange != text)
            child.setProperty (valueKey, inRange, nullptr);
    }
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

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/AirGlowStage.h"
#include "dsp/BypassCrossfade.h"
#include "dsp/ElectronicsStage.h"
#include "dsp/EngageSwitch.h"
#include "dsp/TransportWatch.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/HushStage.h"
#include "dsp/MidiPedal.h"
#include "dsp/PedalLfo.h"
#include "dsp/WahVoice.h"
#include "plugin/ParameterValues.h"
#include "plugin/PedalHostRelay.h"
#include "plugin/PresetSession.h"

#include <array>
#include <atomic>

/** The wah effect as the host sees it: identity, buses, parameters, saved state
    and the processing frame that runs the stages in order.
*/
class ZelmarAudioProcessor : public juce::AudioProcessor
{
public:
    ZelmarAudioProcessor();
    ~ZelmarAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the input delayed by the latency, crossfaded on each switch. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;

    /** Held while the state tree is saved, replaced or has its own properties (the per-mode
        memory) read or written: hosts save and restore from threads of their own while the
        window works on the same tree. Never taken on the audio thread. */
    juce::CriticalSection stateLock;

    /** The preset the window last loaded or saved, and its settings. Message thread only. */
    dravik::PresetSession presetSession;

    /** How many states hosts have restored, and the name of the preset the last one was (empty
        for a project's state), so that the window can show a preset chosen in a host's browser. */
    std::pair<int, juce::String> getLastRestoredPreset() const;

    /** Counts a preset restored into another instance that plays this one's sound (the LV2's, whose
        window holds an instance of its own), so that the window shows it as if restored here. */
    void notePresetRestoredElsewhere (const juce::String& presetName);

    /** The wah voice as the latest block left it, for diagnostics and tests. */
    const dravik::WahVoice& getWahVoice() const noexcept { return wahVoice; }

    /** The MIDI expression pedal: its controller belongs to the saved state, not to a parameter. */
    dravik::MidiPedal& getMidiPedal() noexcept { return midiPedal; }

    /** The footswitch that "Latch" and "Toggle" follow (CC 64 unless another is chosen or
        learnt): its controller belongs to the saved state, as the MIDI pedal's does. */
    dravik::MidiPedal& getFootswitch() noexcept { return footswitch; }

    /** Whether the wah played the latest block or let the sound through ("Engage"), for the
        window's lamp. */
    bool isEngaged() const noexcept { return engaged.load(); }

    /** The window's zoom in percent, kept in the saved state: 0 until a restored state or
        an open window sets it, when the window opens at the user's default. */
    int getWindowZoom() const noexcept { return windowZoom.load(); }
    void setWindowZoom (int percent) noexcept { windowZoom = percent; }

    /** The envelope driver's level as the latest block left it, for the pictures and tests. */
    float getEnvelopeLevelDb() const noexcept { return envelopeFollower.getLevelDb(); }

    /** Hands pedal moves that MIDI made to the host now, instead of at the next timer tick. */
    void deliverMidiPedalMoves() { pedalHostRelay.deliver(); }

    /** Audio thread: the MIDI pedal's latest move not yet handed to the host ("position",
        normalised), or a negative number; taken, for a format that hands it over itself. */
    float takeMidiPedalMove() noexcept { return pedalHostRelay.take(); }

    /** The pedal drivers, in the order of the "pedal_source" choice. */
    enum class PedalSource
    {
        pedal,
        envelope,
        lfo
    };

private:
    //==============================================================================
    void keepParametersMissingFrom (juce::ValueTree& restored) const;
    void restorePedalControllerFrom (const juce::XmlElement& xml);

    void restoreSwitchFrom (const juce::XmlElement& xml);

    bool beginHostBlock (const juce::MidiBuffer& midi, int numSamples) noexcept;
    bool transportMoved (int numSamples);
    float pedalPositionFor (const juce::MidiBuffer& midi) noexcept;
    dravik::PedalLfo::Transport readTransport() const;
    void beginDriverBlock (PedalSource source) noexcept;
    float advanceSmoothing (int samples) noexcept;
    float driverPedal (PedalSource source, int samplesToNextUpdate) noexcept;

    bool processAcrossBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed);

    dravik::BypassCrossfade bypassCrossfade;
    bool processingForCrossfade = false;
    juce::MidiBuffer noMidi;
    juce::AudioBuffer<float> bypassChunk; // refers to the host's buffer, owns nothing: nothing freed

    dravik::WahVoice wahVoice;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> positionSmoother;

    dravik::MidiPedal midiPedal;
    dravik::MidiPedal footswitch { dravik::MidiPedal::footswitchController };
    dravik::EngageSwitch engageSwitch;
    dravik::TransportWatch transportWatch; // "Auto" decides afresh when playback starts, stops or moves
    float blockPosition = 0.5f;            // "Pedal" for the host's block, MIDI pedal included
    dravik::EnvelopeFollower envelopeFollower;
    dravik::PedalLfo pedalLfo;
    PedalSource lastSource = PedalSource::pedal;

    // A pedal move from MIDI plays from the block it arrives in, while the host learns of it
    // on the message thread: until "position" changes from what it was then, the MIDI value
    // stands in for it.
    float midiPosition = 0.0f;
    float positionWhenMidiMoved = 0.0f;
    bool midiHoldsThePedal = false;
    std::atomic<bool> pedalRestored { false };
    std::array<dravik::ElectronicsStage, 2> electronics;
    dravik::HushStage hushStage;
    dravik::AirGlowStage airGlow;

    std::atomic<int> windowZoom { 0 };

    const dravik::ParameterValues values;

    juce::RangedAudioParameter& positionParameter;
    dravik::PedalHostRelay pedalHostRelay;

    int numStatesRestored = 0; // guarded by stateLock, as is the name
    juce::String restoredPresetName;

public:
    /** The smoothed, mapped pedal position at the end of the latest block, for the editor's meter. */
    std::atomic<float> effectivePosition { 0.5f };

    /** isEngaged(): set by each block, or by the LV2's window from what its plug-in reports. */
    std::atomic<bool> engaged { true };

private:
    //==============================================================================
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelmarAudioProcessor)
};

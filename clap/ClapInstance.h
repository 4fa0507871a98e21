#pragma once

#include "clap/ClapHostExtensions.h"
#include "clap/ClapMessageLoop.h"
#include "clap/ClapParameters.h"
#include "lv2/Lv2Transport.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <clap/clap.h>

#include <array>
#include <atomic>
#include <memory>

namespace dravik
{
class ClapWindow;

/** One instance of the plug-in as a CLAP host runs it: the processor behind the host's
    parameters (in real units), its audio ports (stereo, or mono when the host picks that
    configuration), one MIDI input for the MIDI pedal and the footswitch, the song's transport,
    the latency, and the processor's own state.

    The host's events are read in one place, in the order sent, and the block is played in
    pieces that end where an event falls: a parameter, a controller or a transport change at
    frame k of a block takes effect at frame k. A value at frame 0 plays as the same value
    automated before the block would.

    On the audio thread nothing allocates, locks or calls the system: a value from the host
    sets the parameter and the processor's copy of it directly, and the message thread tells
    the window and the parameter tree afterwards (deliverHostValues). What the window and the
    MIDI pedal's relay change on the message thread reaches the host as output events.
*/
class ClapInstance : private juce::AudioProcessorListener
{
public:
    explicit ClapInstance (const clap_host* host);
    ~ClapInstance() override;

    //==============================================================================
    // Main thread.
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void onMainThread();

    // Audio thread.
    bool startProcessing() noexcept { return active.load(); }
    void stopProcessing() noexcept {}
    void reset() noexcept;
    clap_process_status process (const clap_process& process) noexcept;

    //==============================================================================
    // Audio ports: one main input and one main output, stereo unless the host chose mono.
    bool isMono() const noexcept { return mono; }
    bool selectConfiguration (clap_id id);

    //==============================================================================
    const dravik::clap::ClapParameters& getParameters() const noexcept { return parameters; }
    bool getParameterValue (clap_id id, double& value) const noexcept;

    /** Applies the host's events while the plug-in is not processing, and hands it what the
        window changed. Main thread, or the audio thread while active. */
    void flush (const clap_input_events* in, const clap_output_events* out) noexcept;

    //==============================================================================
    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);

    /** Loads a factory preset by its name, as the preset-discovery factory lists them. */
    bool loadFactoryPreset (const char* name);

    //==============================================================================
    std::uint32_t getLatency() const noexcept { return (std::uint32_t) processor->getLatencySamples(); }
    std::uint32_t getTail() const noexcept;
    void setRendersOffline (bool offline) { processor->setNonRealtime (offline); }

    const dravik::clap::ClapHostExtensions& getHost() const noexcept { return host; }
    ZelmarAudioProcessor& getProcessor() noexcept { return *processor; }

    /** Tells the window and the parameter tree of the values the host set on the audio thread.
        Main thread. */
    void deliverHostValues();

    //==============================================================================
    // Main thread: the window, for a host that runs the framework's message loop.
    bool offersWindow() const noexcept { return loop->runsTheWindow(); }
    bool createWindow();
    void destroyWindow();
    ClapWindow* getWindow() noexcept { return window.get(); }
    dravik::clap::ClapMessageLoop& getMessageLoop() noexcept { return *loop; }

private:
    //==============================================================================
    struct EventCursor
    {
        const clap_input_events* events = nullptr;
        std::uint32_t count = 0, next = 0;
        std::uint32_t lastFrame = 0; // an event earlier than one before it counts at that one's frame
    };

    std::uint32_t frameOf (EventCursor& cursor, std::uint32_t index, std::uint32_t numFrames) const noexcept;
    void applyEventsUpTo (EventCursor& cursor, std::uint32_t frame, std::uint32_t numFrames) noexcept;
    void applyEvent (const clap_event_header& event) noexcept;
    void applyParameter (clap_id id, double value) noexcept;
    void playPiece (const clap_audio_buffer* input, clap_audio_buffer& output, std::uint32_t start,
                    std::uint32_t length) noexcept;
    void sendChanges (const clap_output_events* out) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void queueChange (int index, float normalised, std::uint16_t type);
    void afterRestore();

    //==============================================================================
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    dravik::clap::ClapHostExtensions host;
    std::unique_ptr<ZelmarAudioProcessor> processor;
    dravik::clap::ClapParameters parameters;

    // The processor's own copy of each parameter, which the processing reads.
    std::vector<std::atomic<float>*> processorValues;

    // The parameters the host set on the audio thread that the window and the parameter tree
    // have not heard of yet.
    std::unique_ptr<std::atomic<bool>[]> setByHost;
    std::atomic<bool> anySetByHost { false };
    bool deliveringHostValues = false; // message thread: the listener hands nothing back

    // What the window and the MIDI pedal's relay changed, for the host, in order.
    struct Change
    {
        std::uint32_t index;
        float normalised;
        std::uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
    };
    std::array<Change, 1024> changes {};
    juce::AbstractFifo changeFifo { (int) std::tuple_size<decltype (changes)>::value };

    std::atomic<bool> active { false };
    std::atomic<bool> bypassed { false };
    bool mono = false;
    double sampleRate = 48000.0;
    int maxBlockLength = 0;

    Lv2Transport transport;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> piece;
    juce::AudioBuffer<float> silence;

    std::unique_ptr<dravik::clap::ClapMessageLoop> loop;
    std::unique_ptr<ClapWindow> window;

    JUCE_DECLARE_NON_COPYABLE (ClapInstance)
};
} // namespace dravik

#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_core/juce_core.h>

namespace dravik
{
/** The functions of JACK's library that the standalone's JACK MIDI input calls, found at run
    time, as JUCE's JACK device finds its own: the program still starts on a machine without the
    library. Usable only when every one of them was found: JACK's thread would otherwise call a
    null pointer.
*/
class JackLibrary
{
public:
    static constexpr const char* defaultName = "libjack.so.0";

    explicit JackLibrary (const char* fileName = defaultName);
    ~JackLibrary();

    /** Whether the library opened and holds every function below. */
    bool isComplete() const noexcept;

    decltype (&::jack_client_open) clientOpen = nullptr;
    decltype (&::jack_client_close) clientClose = nullptr;
    decltype (&::jack_port_register) portRegister = nullptr;
    decltype (&::jack_set_process_callback) setProcessCallback = nullptr;
    decltype (&::jack_activate) activate = nullptr;
    decltype (&::jack_port_get_buffer) portGetBuffer = nullptr;
    decltype (&::jack_midi_get_event_count) midiEventCount = nullptr;
    decltype (&::jack_midi_event_get) midiEventGet = nullptr;
    decltype (&::jack_get_sample_rate) sampleRate = nullptr;
    decltype (&::jack_last_frame_time) lastFrameTime = nullptr;
    decltype (&::jack_transport_query) transportQuery = nullptr;

private:
    template <typename Function>
    void find (Function& function, const char* name) noexcept;

    void* handle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (JackLibrary)
};
} // namespace dravik

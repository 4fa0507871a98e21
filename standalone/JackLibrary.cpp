/*
 * Loads a shared library at run time and fills a table of JACK function pointers from it, leaving
 * a pointer null when its lookup fails. Callers check isComplete() first, and the object must
 * outlive every call through its pointers, because the destructor closes the library.
 */
#include "standalone/JackLibrary.h"

#include <dlfcn.h>

namespace dravik
{
JackLibrary::JackLibrary (const char* fileName)
{
    handle = dlopen (fileName, RTLD_LAZY | RTLD_LOCAL);

    // On glibc a null handle means RTLD_DEFAULT, so dlsym would search libraries already loaded
    // instead of failing.
    if (handle == nullptr)
        return;

    find (clientOpen, "jack_client_open");
    find (clientClose, "jack_client_close");
    find (portRegister, "jack_port_register");
    find (setProcessCallback, "jack_set_process_callback");
    find (activate, "jack_activate");
    find (portGetBuffer, "jack_port_get_buffer");
    find (midiEventCount, "jack_midi_get_event_count");
    find (midiEventGet, "jack_midi_event_get");
    find (sampleRate, "jack_get_sample_rate");
    find (lastFrameTime, "jack_last_frame_time");
    find (transportQuery, "jack_transport_query");
}

JackLibrary::~JackLibrary()
{
    if (handle != nullptr)
        dlclose (handle);
}

template <typename Function>
void JackLibrary::find (Function& function, const char* name) noexcept
{
    function = reinterpret_cast<Function> (dlsym (handle, name));
}

bool JackLibrary::isComplete() const noexcept
{
    return clientOpen && clientClose && portRegister && setProcessCallback && activate && portGetBuffer &&
           midiEventCount && midiEventGet && sampleRate && lastFrameTime && transportQuery;
}
} // namespace dravik

// A JACK library as an older or stripped-down build might be: the functions that open a client
// and read its MIDI port, without the sample rate, the frame time and the transport. Only their
// names are looked up; none is called.
extern "C"
{
    void jack_client_open() {}
    void jack_client_close() {}
    void jack_port_register() {}
    void jack_set_process_callback() {}
    void jack_activate() {}
    void jack_port_get_buffer() {}
    void jack_midi_get_event_count() {}
    void jack_midi_event_get() {}
}

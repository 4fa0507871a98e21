#pragma once

#include <clap/clap.h>

#include <cstddef>
#include <string>

namespace dravik::fuzz
{
/** Hands the bytes to the CLAP as a host could: an audio-port configuration, a saved state
    (any bytes) loaded before activation, then blocks of any length with any event list (values
    for known and unknown parameters, of any number, MIDI, transports and gestures of any
    content, headers of any type, space and size, at any frame and in any order). Checks that:
    - every block plays, and its sound stays finite;
    - every parameter then holds a finite value on its range;
    - what the instance then saves loads into a fresh instance with the same value for every
      parameter.

    Returns what went wrong, or an empty string when every rule holds. The CLAP fuzzer (on the
    wrapper built into it) and the corpus replay (on the built .clap) share it.
*/
std::string checkClapInput (const clap_plugin_entry& entry, const void* data, size_t size);
} // namespace dravik::fuzz

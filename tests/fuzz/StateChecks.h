#pragma once

#include <juce_core/juce_core.h>

namespace dravik::fuzz
{
/** Restores the bytes as a saved state, as a host does when it opens a project, into an
    instance that already has settings and per-mode memory of its own, and checks that:
    - the state is taken whole or not at all: either the parameters, the MIDI pedal's
      controller, the window's zoom and the state tree (with the per-mode memory on its
      root) are exactly as before, or the tree was replaced and every parameter holds the
      value its entry in the new tree gives;
    - every parameter then holds a finite value on its range;
    - a block of sound through the restored instance stays finite;
    - what the instance then saves restores into a fresh instance to the same parameter
      values, MIDI pedal controller, window zoom and state tree.

    Returns what went wrong, or an empty string when every rule holds. The state fuzzer
    and the corpus replay in the unit tests share it.
*/
juce::String checkStateRestore (const void* data, size_t size);
} // namespace dravik::fuzz

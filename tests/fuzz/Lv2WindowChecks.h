#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace dravik::fuzz
{
/** Hands the bytes to the LV2's window as a host's port events, then lets it idle. The bytes
    are records of
      [0] the port index
      [1] the protocol: 0 float, 1 atom event transfer, else that number as an unknown one;
          bit 7 set gives a float the record's own size instead of a float's
      [2] the record's size n
      [3..] its n bytes: the float, the atom (claiming any size and type), or anything
    and the window (one for the whole run, in a real X window on the display) must then hold
    every parameter finite and on its range, and write only finite values to the host's ports;
    no JUCE assertion may fail. Every read stays within the record (each lies in a heap block of
    exactly its size).

    Returns what went wrong, or an empty string when every rule holds. The window fuzzer and the
    corpus replay in the LV2 tests share it.
*/
juce::String checkWindowPortEvents (const std::uint8_t* data, size_t size);

/** Closes the window the checks opened (the replay does once done; the fuzzer never does, its
    process ends by exit). */
void closeTheWindow();
} // namespace dravik::fuzz

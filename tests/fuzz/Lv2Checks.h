#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace dravik::fuzz
{
/** Plays the bytes as an LV2 host's session with the plug-in: a state restored, then two
    blocks with an event sequence, then a save. The bytes are laid out as
      [0]      what the state is: bit 0 under the plug-in's own key, bit 1 under 0.3.x's
               (both: its own is read first), bit 2 typed as a string (else as a chunk);
               bits 3-4 the first block's length (0, 1, 256 or 3000 samples, beyond the
               host's bound of 512), bits 5-7 the notify port's room (0 to 7 × 64 bytes)
      [1..2]   the state's length n, little-endian (at most what follows)
      [3..]    the state's n bytes
      the rest the event sequence's events, as the host's buffer holds them: any times, types
               and sizes, truncated atoms included; the host maps the URIs an LV2 speaks first,
               so they have the smallest URIDs (lv2Uris() lists them in order)
    and checks that:
    - every output sample is finite;
    - the instance saves, and what it saves restores into a fresh instance;
    - no JUCE assertion fails (the fuzz target stops at one, the replay counts them).
    Every read of host input stays within the input (AddressSanitizer sees to that: the state
    and the sequence each lie in a heap block of exactly their size).

    Returns what went wrong, or an empty string when every rule holds. The LV2 fuzzer and the
    corpus replay in the LV2 tests share it.
*/
juce::String checkLv2Session (const std::uint8_t* data, size_t size);

/** The URIs the session's host maps first, in order: URID 1 is the first. */
const std::vector<const char*>& lv2Uris();
} // namespace dravik::fuzz

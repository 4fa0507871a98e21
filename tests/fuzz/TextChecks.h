#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik::fuzz
{
/** Reads the bytes as text typed into every parameter of the processor, and as a value a
    host sets, and checks for each parameter that:
    - the typed text gives a finite value on the parameter's range, whatever the text;
    - the text shown for the value reads back to that value, to within the resolution the
      text shows and the parameter's step, and that value, shown and read again, stays put.

    Returns what went wrong, or an empty string when every rule holds. The text fuzzer and
    the corpus replay in the unit tests share it.
*/
juce::String checkParameterTexts (juce::AudioProcessor& processor, const void* data, size_t size);

} // namespace dravik::fuzz

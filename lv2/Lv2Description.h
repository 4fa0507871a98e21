#pragma once

#include <juce_core/juce_core.h>

class ZelmarAudioProcessor;

namespace dravik::lv2
{
/** The bundle's description, written from the plug-in itself: one control port per parameter
    as the parameter layout defines it (name, range, default, unit, steps, choices), the fixed
    ports, and the factory presets as every port's value plus the state for the rest. Written
    at build time, so the ports and the parameters can never drift apart.
*/
struct Lv2Description
{
    /** manifest.ttl: the plug-ins (stereo and mono), the window and the presets, each pointing
        at the file that describes it. */
    static juce::String manifest (const juce::String& dspBinary, const juce::String& uiBinary);

    /** dsp.ttl: both plug-ins and their ports, and the groups the ports form. */
    static juce::String plugin (ZelmarAudioProcessor& processor);

    /** ui.ttl: the window. */
    static juce::String ui();

    /** presets.ttl: the factory presets. */
    static juce::String presets();

    /** Writes all three into a bundle folder; false, with the reason on stderr, on failure. */
    static bool writeBundle (const juce::File& bundle, const juce::String& dspBinary, const juce::String& uiBinary);

    /** The URI of a factory preset, from its name. */
    static juce::String presetUri (const juce::String& presetName);
};
} // namespace dravik::lv2

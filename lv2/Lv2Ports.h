#pragma once

#include <cstdint>

namespace dravik::lv2
{
// The plug-in's LV2 ports, in index order: the fixed ones, then one control input per
// parameter in the host's parameter order. A parameter added later gets the next index, so
// the ports of a saved project or pedalboard keep theirs.
inline constexpr std::uint32_t inputLeft = 0;
inline constexpr std::uint32_t inputRight = 1;
inline constexpr std::uint32_t outputLeft = 2;
inline constexpr std::uint32_t outputRight = 3;
inline constexpr std::uint32_t events = 4;  // atom input: MIDI and the song's position
inline constexpr std::uint32_t enabled = 5; // the host's bypass: 0 bypasses
inline constexpr std::uint32_t latency = 6; // control output: the latency in samples
inline constexpr std::uint32_t pedal = 7;   // control output: the pedal the processing uses
inline constexpr std::uint32_t notify = 8;  // atom output: the settings beside the ports, for the window
inline constexpr std::uint32_t firstParameter = 9;

/** The mono plug-in has the stereo one's ports without the right channel's: its input (0) and
    its output (1), then every other port two places lower than in the stereo plug-in. This
    gives the stereo plug-in's index for a port of the plug-in with this many channels. */
constexpr std::uint32_t stereoIndexOf (std::uint32_t port, int numChannels) noexcept
{
    if (numChannels == 2)
        return port;

    if (port == 0)
        return inputLeft;

    if (port == 1)
        return outputLeft;

    // A port beyond any there is stays beyond them, rather than wrapping round to the first.
    return port <= 0xffffffffu - 2 ? port + 2 : port;
}

// The song's tempo, meter and speed as control inputs, for a host that keeps such ports current
// rather than telling a time:Position (mod-host, also while its transport is stopped). They come
// after the 26 parameters' ports that 0.4 has, so every earlier port keeps its index; a parameter
// added later takes the next index after them.
inline constexpr std::uint32_t songTempo = firstParameter + 26;
inline constexpr std::uint32_t songBeatsPerBar = songTempo + 1;
inline constexpr std::uint32_t songSpeed = songTempo + 2;

inline constexpr const char* pluginUri = "urn:kovrin:dravik-orrel";
inline constexpr const char* monoPluginUri = "urn:kovrin:dravik-orrel:mono";
inline constexpr const char* uiUri = "urn:kovrin:dravik-orrel:ui";

/** What the state interface keeps beside the ports: the state's root (the MIDI pedal's
    controller, the window's zoom, the per-voicing memory, a preset's name) as XML text. */
inline constexpr const char* stateKey = "urn:kovrin:dravik-orrel:state";

/** Where JUCE's LV2 client, which carried 0.3.x, kept the whole state: its base64 text. */
inline constexpr const char* oldStateKey = "urn:kovrin:dravik-orrel:StateString";
} // namespace dravik::lv2

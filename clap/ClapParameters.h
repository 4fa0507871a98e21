#pragma once

#include <clap/ext/params.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace dravik::clap
{
/** The plug-in's parameters as a CLAP host sees them: the processor's own in the host's order,
    each in its real units and range (as the LV2's control ports have them), with the VST3's
    names, value texts and text-to-value, then the host's bypass. A parameter's ID is the one
    the VST3 gives it (its string ID's hash), so a host that maps between formats finds it.

    Every lookup is a search in a table built once: nothing here allocates after construction.
*/
class ClapParameters
{
public:
    explicit ClapParameters (juce::AudioProcessor& processor);

    /** The processor's parameters and the bypass after them. */
    std::uint32_t count() const noexcept { return (std::uint32_t) parameters.size() + 1; }

    /** The index of the bypass, after every processor parameter. */
    std::uint32_t bypassIndex() const noexcept { return (std::uint32_t) parameters.size(); }

    /** The index of the parameter with the host's ID, or -1 for an ID the plug-in has none of. */
    int indexOf (clap_id id) const noexcept;

    /** The ID of the parameter at an index. */
    clap_id idOf (std::uint32_t index) const noexcept;

    juce::RangedAudioParameter& parameter (std::uint32_t index) const noexcept { return *parameters[index]; }

    bool getInfo (std::uint32_t index, clap_param_info& info) const noexcept;

    /** A value in real units as the parameter takes it: held to its range, then normalised.
        The value must be finite. */
    float normalisedFromReal (std::uint32_t index, double real) const noexcept;

    /** The parameter's value now, in real units. */
    double realValue (std::uint32_t index) const noexcept;

    /** The text the VST3 shows for a value in real units, cut to the buffer; false for a value
        that is no number or a buffer that holds nothing. */
    bool valueToText (std::uint32_t index, double real, char* text, std::uint32_t capacity) const;

    /** The value in real units that the VST3 reads from the text, or false for text that
        names no value. */
    bool textToValue (std::uint32_t index, const char* text, double& real) const;

    /** The bypass's ID: what JUCE's VST3 gives its bypass, "byps". */
    static constexpr clap_id bypassId = 0x62797073;

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<std::pair<clap_id, std::uint32_t>> byId; // sorted by ID

    JUCE_DECLARE_NON_COPYABLE (ClapParameters)
};
} // namespace dravik::clap

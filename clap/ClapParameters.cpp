/*
 * Translates between a host's view of the parameters, real values under fixed IDs, and JUCE's
 * normalised ones. The constructor collects the parameters and sorts a table of their IDs; indexOf
 * searches it, and the index it returns is what the other lookups take. The bypass is not in
 * `parameters`, so idOf, getInfo and the two text conversions answer for its index before they
 * touch that list.
 */
#include "clap/ClapParameters.h"

#include "plugin/SavedStateText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dravik::clap
{
namespace
{
    // What JUCE's VST3 gives a parameter as its ID: the hash of its string ID, kept to the range
    // VST3 leaves to plug-ins.
    clap_id vst3IdOf (const juce::RangedAudioParameter& parameter)
    {
        // The hash is signed; the cast and the mask clear its top bit, so a hash of -1 becomes
        // 0x7fffffff.
        return (clap_id) parameter.getParameterID().hashCode() & 0x7fffffffu;
    }

    void copyText (const juce::String& text, char* buffer, size_t capacity) noexcept
    {
        if (capacity == 0)
            return;

        text.copyToUTF8 (buffer, capacity);
    }
} // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    // A parameter that is not ranged is left out: it has no real range to convert to.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);

    for (std::uint32_t i = 0; i < (std::uint32_t) parameters.size(); ++i)
        byId.emplace_back (vst3IdOf (*parameters[i]), i);

    // The bypass takes the index just past the last parameter: with 20 parameters they are 0 to 19
    // and it is 20. It must be in the table before the sort, which indexOf's binary search relies
    // on.
    byId.emplace_back (bypassId, bypassIndex());
    std::sort (byId.begin(), byId.end());

    // Two parameters with one ID would be one parameter to every host.
    jassert (std::adjacent_find (byId.begin(), byId.end(),
                                 [] (const auto& a, const auto& b) { return a.first == b.first; }) == byId.end());
}

int ClapParameters::indexOf (clap_id id) const noexcept
{
    // Pairs compare by ID first, and 0 is the lowest index, so the search lands on the ID's own
    // entry, or on the next higher ID when there is none.
    const auto found = std::lower_bound (byId.begin(), byId.end(), std::make_pair (id, std::uint32_t (0)));
    return found != byId.end() && found->first == id ? (int) found->second : -1;
}

clap_id ClapParameters::idOf (std::uint32_t index) const noexcept
{
    return index == bypassIndex() ? bypassId : vst3IdOf (*parameters[index]);
}

bool ClapParameters::getInfo (std::uint32_t index, clap_param_info& info) const noexcept
{
    if (index >= count())
        return false;

    // Clearing the whole struct also ends the bypass's name, since strncpy below leaves the last
    // byte alone.
    info = {};
    info.id = idOf (index);

    if (index == bypassIndex())
    {
        info.flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM | CLAP_PARAM_IS_AUTOMATABLE;
        std::strncpy (info.name, "Bypass", sizeof (info.name) - 1);
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = 0.0;
        return true;
    }

    const auto& p = *parameters[index];
    const auto& range = p.getNormalisableRange();

    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    if (p.isDiscrete())
        info.flags |= CLAP_PARAM_IS_STEPPED;

    // Choices and switches name each of their values.
    if (p.isBoolean() || dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        info.flags |= CLAP_PARAM_IS_ENUM;

    copyText (p.getName ((int) sizeof (info.name) - 1), info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    // JUCE keeps the default normalised, while the host is given real units throughout.
    info.default_value = p.convertFrom0to1 (p.getDefaultValue());
    return true;
}

// The index must be a processor parameter's, not the bypass's. The inner limit works in double, so
// the cast to float cannot overflow; the outer one holds the value to the range. With a plain
// range of 0 to 10, 12 becomes 10, which normalises to 1.
float ClapParameters::normalisedFromReal (std::uint32_t index, double real) const noexcept
{
    const auto& p = *parameters[index];
    const auto& range = p.getNormalisableRange();
    return p.convertTo0to1 (juce::jlimit (range.start, range.end, (float) juce::jlimit (-1.0e30, 1.0e30, real)));
}

double ClapParameters::realValue (std::uint32_t index) const noexcept
{
    const auto& p = *parameters[index];
    return p.convertFrom0to1 (p.getValue());
}

bool ClapParameters::valueToText (std::uint32_t index, double real, char* text, std::uint32_t capacity) const
{
    // Infinity and NaN stop here, as normalisedFromReal needs a finite value.
    if (text == nullptr || capacity == 0 || index >= count() || ! std::isfinite (real))
        return false;

    if (index == bypassIndex())
    {
        copyText (real >= 0.5 ? "On" : "Off", text, capacity);
        return true;
    }

    copyText (parameters[index]->getText (normalisedFromReal (index, real), (int) capacity - 1), text, capacity);
    return true;
}

bool ClapParameters::textToValue (std::uint32_t index, const char* text, double& real) const
{
    if (text == nullptr || index >= count())
        return false;

    // Reads at most 1024 bytes, so text with no terminator in that span is cut there.
    const auto length = (int) strnlen (text, 1024);

    // The bytes are checked before a String is made of them, as fromUTF8 expects valid UTF-8.
    if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (text), length))
        return false;

    const auto typed = juce::String::fromUTF8 (text, length).trim();

    if (typed.isEmpty())
        return false;

    if (index == bypassIndex())
    {
        if (! typed.equalsIgnoreCase ("on") && ! typed.equalsIgnoreCase ("off"))
            return false;

        real = typed.equalsIgnoreCase ("on") ? 1.0 : 0.0;
        return true;
    }

    const auto& p = *parameters[index];
    const auto normalised = p.getValueForText (typed);

    if (! std::isfinite (normalised))
        return false;

    // The text may name a value beyond the range: a normalised 1.2 is held to 1 and comes back as
    // the range's end. `real` is written only on success.
    real = p.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}
} // namespace dravik::clap

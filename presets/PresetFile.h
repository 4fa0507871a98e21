#pragma once

#include "plugin/StateKeys.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace dravik
{
/** A user preset on disk: the plug-in's own state as XML (the "PARAMETERS" element it saves),
    with the preset's name and the product it belongs to on the root. One preset a file, so
    presets can be copied between machines and backed up one by one.

    Files come from anywhere (another machine, a damaged disk, another plug-in's folder): a
    file is read only if it is small, well-formed UTF-8 XML without a document type, and
    marked as this product's preset with a name.
*/
class PresetFile
{
public:
    /** The file name ending of a user preset. */
    static constexpr const char* extension = ".dravikpreset";

    /** No preset the plug-in writes comes near this; a bigger file is not read at all. */
    static constexpr juce::int64 maxBytes = 256 * 1024;

    /** The root attributes that make a saved state a preset: its name, and the product. */
    static constexpr const char* nameKey = stateKeys::presetName;
    static constexpr const char* productKey = "preset_for";
    static constexpr const char* productId = "urn:kovrin:dravik-orrel";

    struct Contents
    {
        juce::String name;
        std::unique_ptr<juce::XmlElement> state; // the "PARAMETERS" element, preset keys removed
        juce::String problem;                    // why the file cannot be used, when it cannot

        bool isUsable() const noexcept { return state != nullptr; }
    };

    /** Reads a preset file; never throws, and on any fault says what was wrong. */
    static Contents read (const juce::File& file);

    /** Reads a preset from its text. */
    static Contents parse (const juce::MemoryBlock& bytes);

    /** The file's text for a state (a "PARAMETERS" element) under a name. */
    static juce::String toText (const juce::String& name, const juce::XmlElement& state);

    /** How a finished preset takes its file's name. */
    enum class Placement
    {
        replacing, // over the file there, if any, swapping it whole (saving over a preset)
        newFile    // only if no file holds the name at that moment (a preset of a new name)
    };

    /** Writes the preset to a hidden temporary file beside the target, reads it back, and then
        gives it the target's name in one step, so that a full disk or a crash never leaves a
        half-written preset in place of a good one, nor anything that looks like a preset. The
        bytes reach the disk before the name, and the folder's new entry before it returns, so a
        machine switched off soon after keeps the new preset; a preset replaced keeps its mode.

        As a new file, the name is claimed in that same step: when a file holds it already (a
        preset that another instance of the plug-in saved a moment ago), nothing is written
        over it and the result is nameTaken(). */
    static juce::Result write (const juce::File& target, const juce::String& name, const juce::XmlElement& state,
                               Placement placement = Placement::replacing);

    /** The failure of a new file's write whose name a file held already. */
    static juce::Result nameTaken();
};
} // namespace dravik

// Writes the state fuzzer's seed corpus: states saved by the plug-in itself, as a host
// stores them in a project.
//
//   dravik_state_seeds OUTPUT_FOLDER
//
// One state per voicing, states whose editor remembered settings per voicing, an older save
// that predates Glow and Shush, states with the pedal drivers set, states that carry the MIDI
// pedal's controller and the window's zoom, and a state that a host keeps as a preset.

#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "presets/PresetState.h"

#include <cstdio>
#include <utility>

namespace
{
namespace ids = dravik::ids;

// Takes the value in the parameter's own units, such as 180 for 180 Hz, and converts it to the 0
// to 1 scale that setValueNotifyingHost expects. The id must name a parameter of the processor,
// because getParameter gives null for an unknown one.
void setReal (ZelmarAudioProcessor& processor, const char* id, float real)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (real));
}

// The settings that the editor remembers for a voicing, stored as it stores them.
void remember (ZelmarAudioProcessor& processor, int mode, float pedalLow, float pedalHigh, bool invert, float output)
{
    auto& state = processor.parameters.state;
    // Mode 2 with the suffix "plow" gives the property name m2_plow, so each voicing has entries
    // of its own on the root of the state tree.
    const auto key = [mode] (const char* suffix)
    { return juce::Identifier ("m" + juce::String (mode) + "_" + suffix); };
    state.setProperty (key ("plow"), (double) pedalLow, nullptr);
    state.setProperty (key ("phigh"), (double) pedalHigh, nullptr);
    state.setProperty (key ("inv"), invert ? 1.0 : 0.0, nullptr);
    state.setProperty (key ("out"), (double) output, nullptr);
}

juce::MemoryBlock save (ZelmarAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void voicing (ZelmarAudioProcessor& processor, int mode)
{
    setReal (processor, ids::mode, (float) mode);
    setReal (processor, ids::position, 0.25f * (float) (mode + 1));
    setReal (processor, ids::output, -1.5f * (float) mode);
    setReal (processor, ids::elecIron, 0.2f * (float) mode - 0.3f);
    setReal (processor, ids::elecGlow, 0.1f * (float) mode);
    setReal (processor, ids::hush, 0.3f);

    // The other modes leave these two frequencies at their defaults.
    if (mode == 3)
    {
        setReal (processor, ids::wahLow, 180.0f);
        setReal (processor, ids::wahHigh, 3200.0f);
    }
}

// Every driver's setting away from its default, with the pedal following the given source.
void drivers (ZelmarAudioProcessor& processor, int source)
{
    setReal (processor, ids::pedalSource, (float) source);
    setReal (processor, ids::envSensitivity, 6.0f);
    setReal (processor, ids::envAttack, 25.0f);
    setReal (processor, ids::envRelease, 400.0f);
    setReal (processor, ids::envDirection, 1.0f);
    setReal (processor, ids::lfoRate, 2.5f);
    setReal (processor, ids::lfoSync, 9.0f);
    setReal (processor, ids::lfoShape, 2.0f);
}
} // namespace

int main (int argc, char** argv)
{
    // Exactly one argument is accepted. A wrong call returns 2, while a failed write ends the
    // program with 1, so a caller can tell them apart.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }

    // Has to exist before the first processor and outlast the last one. The processors below live
    // in inner scopes, so they are gone before it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const auto write = [&folder] (const juce::String& name, const juce::MemoryBlock& block)
    {
        if (! folder.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", name.toRawUTF8());
            std::exit (1);
        }
    };

    const auto names = dravik::voicingChoices();

    for (int mode = 0; mode < names.size(); ++mode)
    {
        ZelmarAudioProcessor processor;
        voicing (processor, mode);
        write ("voicing-" + names[mode].toLowerCase() + ".state", save (processor));
    }

    // Voicings 1 and 3 are selected while the memory belongs to 0 and 2, so each state holds
    // remembered settings for voicings other than its own.
    for (const int mode : { 1, 3 })
    {
        ZelmarAudioProcessor processor;
        remember (processor, 0, 0.1f, 0.9f, false, -2.0f);
        remember (processor, 2, 0.0f, 1.2f, true, 3.5f);
        voicing (processor, mode);
        setReal (processor, ids::invert, 1.0f);
        setReal (processor, ids::pedalLow, -0.2f);
        write ("memory-" + names[mode].toLowerCase() + ".state", save (processor));
    }

    {
        ZelmarAudioProcessor processor;
        voicing (processor, 2);
        // copyState returns a separate copy, so the removals leave the processor's own tree alone.
        auto tree = processor.parameters.copyState();
        for (const auto* retired : { ids::elecGlow, ids::hush })
            tree.removeChild (tree.getChildWithProperty ("id", retired), nullptr);

        // The pedal drivers came later still.
        for (const auto* later : ids::drivers)
            tree.removeChild (tree.getChildWithProperty ("id", later), nullptr);

        juce::MemoryBlock block;
        // Written straight from the trimmed copy, because save() would go through the processor,
        // whose own tree still has the removed entries.
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        write ("older-save-without-glow-and-shush.state", block);
    }

    const auto sources = dravik::pedalSourceChoices();

    for (const int source : { 1, 2 })
    {
        ZelmarAudioProcessor processor;
        voicing (processor, source);
        drivers (processor, source);
        write ("drivers-" + sources[source].toLowerCase() + ".state", save (processor));
    }

    for (const auto& [controller, zoom] : { std::pair { 1, 150 }, std::pair { dravik::MidiPedal::off, 200 } })
    {
        ZelmarAudioProcessor processor;
        voicing (processor, 0);
        processor.getMidiPedal().setController (controller);
        processor.setWindowZoom (zoom);
        // Controller 1 at zoom 150 ends up in midi-pedal-cc-1-window-zoom-150.state, the other
        // pair in midi-pedal-off-window-zoom-200.state.
        const auto pedal =
            controller == dravik::MidiPedal::off ? juce::String ("off") : "cc-" + juce::String (controller);
        write ("midi-pedal-" + pedal + "-window-zoom-" + juce::String (zoom) + ".state", save (processor));
    }

    {
        ZelmarAudioProcessor processor, scratch;
        // The same settings as the second drivers seed, but here the preset code makes the state
        // instead of getStateInformation.
        voicing (processor, 2);
        drivers (processor, 2);
        write ("preset-from-a-host.state",
               dravik::PresetState::toHostState (dravik::PresetState::capture (processor), "Seattle LFO", scratch));
    }

    return 0;
}

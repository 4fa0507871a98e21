// Writes the state fuzzer's seed corpus: states saved by the plug-in itself, as a host
// stores them in a project.
//
//   dravik_state_seeds OUTPUT_FOLDER
//
// One state per voicing, states whose editor remembered settings per voicing, and an
// older save that predates Glow and Shush.

#include "plugin/ParameterIds.h"
#include "plugin/ParameterLayout.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <cstdio>

namespace
{
namespace ids = dravik::ids;

void setReal (ZelmarAudioProcessor& processor, const char* id, float real)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (real));
}

// The settings that the editor remembers for a voicing, stored as it stores them.
void remember (ZelmarAudioProcessor& processor, int mode, float pedalLow, float pedalHigh, bool invert, float output)
{
    auto& state = processor.parameters.state;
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

    if (mode == 3)
    {
        setReal (processor, ids::wahLow, 180.0f);
        setReal (processor, ids::wahHigh, 3200.0f);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }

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
        auto tree = processor.parameters.copyState();
        for (const auto* retired : { ids::elecGlow, ids::hush })
            tree.removeChild (tree.getChildWithProperty ("id", retired), nullptr);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
        write ("older-save-without-glow-and-shush.state", block);
    }

    return 0;
}

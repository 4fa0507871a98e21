// Writes the factory presets as .vstpreset files for VST3 hosts, from the plug-in's own code at
// build time: each preset's state is the plug-in's own save of it. (The LV2 bundle's presets
// are written with its description, by dravik_lv2_describe.)
//
//   dravik_preset_files --vst3 FOLDER     writes FOLDER/<name>.vstpreset for each preset
//   dravik_preset_files --list            prints each preset's name and what it shows

#include "plugin/ZelmarAudioProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetState.h"
#include "presets/Vst3PresetFile.h"

#include <iostream>

namespace
{
juce::MemoryBlock hostStateOf (const dravik::FactoryPreset& preset)
{
    ZelmarAudioProcessor scratch;
    return dravik::PresetState::toHostState (dravik::PresetState::fromFactory (preset, scratch.parameters), preset.name,
                                             scratch);
}

bool writeFile (const juce::File& file, const void* data, size_t size)
{
    if (file.replaceWithData (data, size))
        return true;

    std::cerr << "dravik_preset_files: cannot write " << file.getFullPathName() << std::endl;
    return false;
}

bool writeVst3Presets (const juce::File& folder)
{
    if (folder.createDirectory().failed())
    {
        std::cerr << "dravik_preset_files: cannot make " << folder.getFullPathName() << std::endl;
        return false;
    }

    for (const auto& preset : dravik::factoryPresets())
    {
        const auto file =
            dravik::Vst3PresetFile::write (dravik::Vst3PresetFile::componentStateFor (hostStateOf (preset)));
        const auto target = folder.getChildFile (dravik::PresetLibrary::safeFileName (preset.name) + ".vstpreset");

        if (! writeFile (target, file.getData(), file.getSize()))
            return false;
    }

    return true;
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::String mode = argc > 1 ? argv[1] : "";

    if (mode == "--list" && argc == 2)
    {
        for (const auto& preset : dravik::factoryPresets())
            std::cout << preset.name << ": " << preset.shows << std::endl;

        return 0;
    }

    if (argc == 3 && mode == "--vst3")
        return writeVst3Presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;

    std::cerr << "usage: dravik_preset_files --vst3 FOLDER | --list" << std::endl;
    return 2;
}

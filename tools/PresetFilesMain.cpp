// Writes the factory presets in the forms hosts read, from the plug-in's own code at build
// time: .vstpreset files for VST3 hosts, and LV2 presets inside the LV2 bundle (presets.ttl,
// listed in the bundle's manifest). Each preset's state is the plug-in's own save of it.
//
//   dravik_preset_files --vst3 FOLDER     writes FOLDER/<name>.vstpreset for each preset
//   dravik_preset_files --lv2 BUNDLE      writes BUNDLE/presets.ttl and lists it in the manifest
//   dravik_preset_files --list            prints each preset's name and what it shows

#include "plugin/ZelmarAudioProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetState.h"
#include "presets/Vst3PresetFile.h"

#include <iostream>

namespace
{
const char* const pluginUri = "urn:kovrin:dravik-orrel";

// The manifest's entries are framed by these lines, so writing them again replaces them.
const char* const manifestBegin = "# Factory presets (written by dravik_preset_files)";
const char* const manifestEnd = "# End of factory presets";

juce::String presetUri (const dravik::FactoryPreset& preset)
{
    return juce::String (pluginUri) +
           ":preset:" + dravik::PresetLibrary::safeFileName (preset.name).toLowerCase().replaceCharacter (' ', '-');
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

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

// Each preset restores through the plug-in's state interface: the state is the one property
// that the plug-in's LV2 wrapper stores, its save in the framework's base-64 text.
bool writeLv2Presets (const juce::File& bundle)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");

    if (! manifestFile.existsAsFile())
    {
        std::cerr << "dravik_preset_files: no manifest.ttl in " << bundle.getFullPathName() << std::endl;
        return false;
    }

    // The state's property is described too, so that the description validates against the
    // LV2 schemas, which want every property defined and labelled.
    juce::String presets ("@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                          "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                          "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                          "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n");
    presets << "\n<" << pluginUri << ":StateString>\n"
            << "\ta rdf:Property ;\n"
            << "\trdfs:label \"saved state\" ;\n"
            << "\trdfs:comment \"The plug-in's whole saved state, as its state interface stores and restores it.\" .\n";
    juce::String entries;

    for (const auto& preset : dravik::factoryPresets())
    {
        const auto uri = presetUri (preset);

        presets << "\n<" << uri << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:label " << turtleString (preset.name) << " ;\n"
                << "\trdfs:comment " << turtleString (preset.shows) << " ;\n"
                << "\tstate:state [\n"
                << "\t\t<" << pluginUri << ":StateString> " << turtleString (hostStateOf (preset).toBase64Encoding())
                << "\n\t] .\n";

        entries << "\n<" << uri << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
                << "\trdfs:seeAlso <presets.ttl> .\n";
    }

    auto manifest = manifestFile.loadFileAsString();

    if (manifest.contains (manifestBegin))
        manifest = manifest.upToFirstOccurrenceOf (manifestBegin, false, false) +
                   manifest.fromFirstOccurrenceOf (juce::String (manifestEnd) + "\n", false, false);

    manifest = manifest.trimEnd() + "\n\n" + manifestBegin + entries + manifestEnd + "\n";

    return writeFile (bundle.getChildFile ("presets.ttl"), presets.toRawUTF8(), presets.getNumBytesAsUTF8()) &&
           writeFile (manifestFile, manifest.toRawUTF8(), manifest.getNumBytesAsUTF8());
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

    if (argc == 3 && mode == "--lv2")
        return writeLv2Presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])) ? 0 : 1;

    std::cerr << "usage: dravik_preset_files --vst3 FOLDER | --lv2 BUNDLE | --list" << std::endl;
    return 2;
}

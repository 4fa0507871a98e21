/*
 * Turns a preset's name or path into .vstpreset bytes and hands such bytes to a hosted plug-in. A
 * lookup tries a path first, then the factory folders in order, then the user's own library, and
 * the first match wins. Whatever it finds goes through the same reader, which passes a VST3 preset
 * on untouched and wraps a saved one, so loading meets a single format. Failures here are thrown
 * as std::runtime_error.
 */
#include "tools/RenderPreset.h"

#include "presets/PresetFile.h"
#include "presets/PresetLibrary.h"
#include "presets/Vst3PresetFile.h"
#include "tools/BundleHost.h"

#include <stdexcept>

namespace dravik
{
namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        throw std::runtime_error (message.toStdString());
    }

    // A preset the window saved becomes the state a host would store for it, named so that
    // the plug-in keeps its MIDI pedal as it is.
    juce::MemoryBlock asVstPreset (const PresetFile::Contents& contents)
    {
        // A copy, so that adding the name leaves the parsed contents as they were.
        auto state = *contents.state;
        state.setAttribute (PresetFile::nameKey, contents.name);
        juce::MemoryBlock pluginState;
        juce::AudioProcessor::copyXmlToBinary (state, pluginState);
        return Vst3PresetFile::write (Vst3PresetFile::componentStateFor (pluginState));
    }

    juce::MemoryBlock fromFile (const juce::File& file)
    {
        // Checked before reading, so that a huge file is refused without being loaded into memory.
        if (file.getSize() > PresetFile::maxBytes)
            fail (file.getFullPathName() + " is too big to be a preset");

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            fail ("cannot read " + file.getFullPathName());

        // Only a test of the format: the whole file is returned, not the component state read from
        // it.
        if (Vst3PresetFile::readComponentState (bytes))
            return bytes;

        const auto contents = PresetFile::parse (bytes);

        if (! contents.isUsable())
            fail (file.getFullPathName() + " is no preset of this plug-in: " + contents.problem);

        return asVstPreset (contents);
    }
} // namespace

juce::Array<juce::File> RenderPreset::factoryFolders (const juce::File& plugin)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { plugin.getSiblingFile ("presets/Kovrin/Dravik Orrel"),
             home.getChildFile (".vst3/presets/Kovrin/Dravik Orrel"),
             juce::File ("/usr/share/vst3/presets/Kovrin/Dravik Orrel"),
             juce::File ("/usr/local/share/vst3/presets/Kovrin/Dravik Orrel") };
}

juce::MemoryBlock RenderPreset::find (const juce::String& nameOrFile, const juce::File& plugin)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);

    // A slash rules out a name, so a mistyped path fails as an unreadable file. Without one, a
    // file in the working directory wins over a preset of the same name.
    if (nameOrFile.containsChar ('/') || asFile.existsAsFile())
        return fromFile (asFile);

    const auto fileName = PresetLibrary::safeFileName (nameOrFile) + ".vstpreset";

    for (const auto& folder : factoryFolders (plugin))
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
            if (file.getFileName().equalsIgnoreCase (fileName))
                return fromFile (file);

    if (const auto own = PresetLibrary().find (nameOrFile))
        return fromFile (own->file);

    fail ("no preset called \"" + nameOrFile + "\" among the factory presets (" +
          factoryFolders (plugin)[0].getFullPathName() + ") or yours (" +
          PresetLibrary::defaultFolder().getFullPathName() + ")");
}

void RenderPreset::load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& vstPreset)
{
    if (! dravik::BundleHost::loadVstPreset (instance, vstPreset))
        fail ("the plug-in did not take the preset (presets load into the VST3 only)");
}
} // namespace dravik

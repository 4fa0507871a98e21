#pragma once

#include "presets/PresetFile.h"

#include <optional>
#include <vector>

namespace dravik
{
/** The musician's own presets: one file each in a folder of the user's data
    ($XDG_DATA_HOME, or ~/.local/share, then "Kovrin/Dravik Orrel/Presets"). A preset is known
    by the name inside its file; the file's name is only a safe spelling of it.
*/
class PresetLibrary
{
public:
    explicit PresetLibrary (juce::File folder = defaultFolder());
    virtual ~PresetLibrary() = default;

    static juce::File defaultFolder();

    struct Entry
    {
        juce::String name; // the name inside, or for an unusable file its file name
        juce::File file;
        juce::String problem; // empty when the preset can be loaded

        bool isUsable() const noexcept { return problem.isEmpty(); }
    };

    /** Every preset file in the folder, sorted by name, the unusable ones with their problem.
        Hidden files are not presets: among them are saves in progress, and saves that never
        finished. */
    std::vector<Entry> list() const;

    /** The usable preset of that name (letter case ignored), if there is one. */
    std::optional<Entry> find (const juce::String& name) const;

    /** Saves a state under a name; a preset of that name already there is replaced (the window
        asks first). A new name gets a file that no other preset holds, even one that another
        instance of the plug-in saves at the same moment. */
    juce::Result save (const juce::String& name, const juce::XmlElement& state) const;

    /** Gives a preset a new name: its file is written again under the new name's file name. */
    juce::Result rename (const Entry& entry, const juce::String& newName) const;

    juce::Result remove (const Entry& entry) const;

    /** A file name for a preset's name that every file system takes: letters, digits, spaces,
        '-' and '_' only, not hidden, and short. */
    static juce::String safeFileName (const juce::String& name);

    const juce::File& getFolder() const noexcept { return folder; }

protected:
    /** Called with a new preset's file once it is chosen, before the preset is written there:
        the moment at which another instance of the plug-in on the same folder may take that
        file name for a preset of its own. Does nothing here. */
    virtual void newFileChosen (const juce::File&) const {}

private:
    juce::Result writeNewFile (const juce::String& name, const juce::XmlElement& state) const;

    juce::File folder;
};
} // namespace dravik

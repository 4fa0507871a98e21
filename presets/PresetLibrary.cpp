#include "presets/PresetLibrary.h"

#include <cstdlib>

namespace dravik
{
namespace
{
    // A file name stays well inside every file system's limit (255 bytes), with room for a
    // number that keeps two presets apart and the extension.
    constexpr int maxFileNameCharacters = 64;

    // A folder that somebody filled with thousands of files still opens the menu quickly.
    constexpr int maxFilesListed = 2000;

    // Names found taken at the moment a new preset file claims them, before a save gives up.
    constexpr int maxNamesTaken = 100;

    // Earlier versions saved through a temporary file named "<file name>_temp<hex>" with the
    // preset ending, and a save that never finished left it behind: half-written, or a second
    // copy of the preset it was saving, under a name that spells something else. A preset that
    // the musician named so ("Solo_temp1") holds that very name, spelled as its file's name, and
    // is kept: a real preset is never hidden to tidy up after a crash.
    bool isLeftOverByAnEarlierSave (const juce::File& file, const PresetFile::Contents& contents)
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto marker = stem.lastIndexOf ("_temp");

        if (marker <= 0)
            return false;

        const auto number = stem.substring (marker + 5);

        if (number.isEmpty() || number.length() > 8 || ! number.containsOnly ("0123456789abcdef"))
            return false;

        return ! (contents.isUsable() && PresetLibrary::safeFileName (contents.name).equalsIgnoreCase (stem));
    }
} // namespace

PresetLibrary::PresetLibrary (juce::File presetFolder)
    : folder (std::move (presetFolder))
{
}

juce::File PresetLibrary::defaultFolder()
{
    const juce::String dataHome (std::getenv ("XDG_DATA_HOME"));

    // The XDG rule: a relative XDG_DATA_HOME is ignored.
    const auto base =
        juce::File::isAbsolutePath (dataHome)
            ? juce::File (dataHome)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

    return base.getChildFile ("Kovrin").getChildFile ("Dravik Orrel").getChildFile ("Presets");
}

juce::String PresetLibrary::safeFileName (const juce::String& name)
{
    juce::String safe;

    for (const auto c : name.trim())
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '-' || c == '_';
        safe << juce::String::charToString (plain ? c : (juce::juce_wchar) '_');
    }

    while (safe.contains ("__"))
        safe = safe.replace ("__", "_");

    safe = safe.substring (0, maxFileNameCharacters).trim();
    return safe.trimCharactersAtStart ("_-").isEmpty() ? juce::String ("Preset") : safe;
}

std::vector<PresetLibrary::Entry> PresetLibrary::list() const
{
    std::vector<Entry> entries;
    int listed = 0;

    // The ending is matched whatever its letter case (as the folder's listing matches it), so
    // that a preset copied through a tool that changed it still shows. Hidden files are never
    // presets, whatever their ending.
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + PresetFile::extension,
                                                           juce::File::findFiles))
    {
        const auto file = item.getFile();
        const auto fileName = file.getFileName();

        if (fileName.startsWithChar ('.') || ! fileName.endsWithIgnoreCase (PresetFile::extension))
            continue;

        if (++listed > maxFilesListed)
            break;

        const auto contents = PresetFile::read (file);

        if (isLeftOverByAnEarlierSave (file, contents))
            continue;

        entries.push_back ({ contents.isUsable() ? contents.name : file.getFileNameWithoutExtension(), file,
                             contents.isUsable() ? juce::String() : contents.problem });
    }

    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return a.name.compareNatural (b.name) < 0; });
    return entries;
}

std::optional<PresetLibrary::Entry> PresetLibrary::find (const juce::String& name) const
{
    for (auto& entry : list())
        if (entry.isUsable() && entry.name.equalsIgnoreCase (name.trim()))
            return entry;

    return std::nullopt;
}

// Two names can share a safe spelling ("a/b" and "a?b"): the second gets a number. A name seen
// free can be taken before the preset is written (another instance of the plug-in saving at the
// same moment), so the write claims it and, finding it taken, the next number is tried.
juce::Result PresetLibrary::writeNewFile (const juce::String& name, const juce::XmlElement& state) const
{
    const auto base = safeFileName (name);
    int namesTaken = 0;

    for (int number = 1;; ++number)
    {
        const auto file =
            folder.getChildFile ((number == 1 ? base : base + " " + juce::String (number)) + PresetFile::extension);

        if (file.exists())
            continue;

        newFileChosen (file);
        const auto written = PresetFile::write (file, name, state, PresetFile::Placement::newFile);

        if (written != PresetFile::nameTaken())
            return written;

        // Only a folder that something keeps filling, or a file system that answers strangely,
        // takes name after name; the window must not wait on it for ever.
        if (++namesTaken == maxNamesTaken)
            return juce::Result::fail ("The preset could not be given a file of its own in " +
                                       folder.getFullPathName());
    }
}

juce::Result PresetLibrary::save (const juce::String& name, const juce::XmlElement& state) const
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    if (const auto existing = find (trimmed))
        return PresetFile::write (existing->file, trimmed, state);

    return writeNewFile (trimmed, state);
}

juce::Result PresetLibrary::rename (const Entry& entry, const juce::String& newName) const
{
    const auto trimmed = newName.trim();
    auto contents = PresetFile::read (entry.file);

    if (! contents.isUsable())
        return juce::Result::fail ("The preset cannot be read: " + contents.problem);

    if (trimmed.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    if (const auto other = find (trimmed); other && other->file != entry.file)
        return juce::Result::fail ("There is already a preset called \"" + trimmed + "\".");

    // A name of the same spelling stays in its file; any other moves to a new one.
    if (safeFileName (trimmed) == safeFileName (contents.name))
        return PresetFile::write (entry.file, trimmed, *contents.state);

    if (const auto written = writeNewFile (trimmed, *contents.state); written.failed())
        return written;

    if (! entry.file.deleteFile())
        return juce::Result::fail ("The preset's old file " + entry.file.getFullPathName() + " could not be removed.");

    return juce::Result::ok();
}

juce::Result PresetLibrary::remove (const Entry& entry) const
{
    if (! entry.file.deleteFile())
        return juce::Result::fail ("The preset's file " + entry.file.getFullPathName() + " could not be removed.");

    return juce::Result::ok();
}
} // namespace dravik

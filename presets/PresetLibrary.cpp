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

    for (const auto& item : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + PresetFile::extension,
                                                           juce::File::findFiles))
    {
        if (++listed > maxFilesListed)
            break;

        const auto file = item.getFile();
        const auto contents = PresetFile::read (file);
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

// Two names can share a safe spelling ("a/b" and "a?b"): the second gets a number.
juce::File PresetLibrary::freeFileFor (const juce::String& name) const
{
    const auto base = safeFileName (name);

    for (int number = 1;; ++number)
    {
        const auto candidate =
            folder.getChildFile ((number == 1 ? base : base + " " + juce::String (number)) + PresetFile::extension);

        if (! candidate.exists())
            return candidate;
    }
}

juce::Result PresetLibrary::save (const juce::String& name, const juce::XmlElement& state) const
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    const auto existing = find (trimmed);
    return PresetFile::write (existing ? existing->file : freeFileFor (trimmed), trimmed, state);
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

    const auto target = safeFileName (trimmed) == safeFileName (contents.name) ? entry.file : freeFileFor (trimmed);

    if (const auto written = PresetFile::write (target, trimmed, *contents.state); written.failed())
        return written;

    if (target != entry.file && ! entry.file.deleteFile())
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

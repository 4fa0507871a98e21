#include "presets/PresetFile.h"

#include "plugin/SavedStateText.h"

#include <algorithm>
#include <string_view>
#include <sys/stat.h>

namespace dravik
{
namespace
{
    const char* const stateTag = "PARAMETERS";

    // The XML reader expands the entities a document type declares, which a hostile file can
    // make endless; the plug-in never writes one, so such a file is not parsed at all.
    bool declaresDocumentType (const char* text, size_t numBytes)
    {
        constexpr std::string_view declaration ("<!DOCTYPE");
        const auto sameLetter = [] (char c, char upper) { return (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == upper; };

        return std::search (text, text + numBytes, declaration.begin(), declaration.end(), sameLetter) !=
               text + numBytes;
    }

    PresetFile::Contents unusable (const juce::String& problem)
    {
        PresetFile::Contents contents;
        contents.problem = problem;
        return contents;
    }
} // namespace

PresetFile::Contents PresetFile::read (const juce::File& file)
{
    // Only a plain file is opened: opening a named pipe would wait for a writer for ever.
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return unusable ("the file is missing");

    if (! S_ISREG (info.st_mode))
        return unusable ("it is not a plain file");

    if (file.getSize() > maxBytes)
        return unusable ("the file is too big to be a preset");

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return unusable ("the file cannot be read: " + stream.getStatus().getErrorMessage());

    juce::MemoryBlock bytes;

    // Read no further than the limit even if the file grew since its size was asked.
    stream.readIntoMemoryBlock (bytes, maxBytes + 1);

    if ((juce::int64) bytes.getSize() > maxBytes)
        return unusable ("the file is too big to be a preset");

    return parse (bytes);
}

PresetFile::Contents PresetFile::parse (const juce::MemoryBlock& bytes)
{
    const auto* text = static_cast<const char*> (bytes.getData());
    const auto numBytes = bytes.getSize();

    if (numBytes == 0)
        return unusable ("the file is empty");

    if ((juce::int64) numBytes > maxBytes)
        return unusable ("the file is too big to be a preset");

    if (! isWellFormedUtf8 (static_cast<const unsigned char*> (bytes.getData()), (int) numBytes))
        return unusable ("the file is not text");

    if (declaresDocumentType (text, numBytes))
        return unusable ("the file declares a document type");

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));

    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return unusable ("the file holds no saved settings");

    if (xml->getStringAttribute (productKey) != productId)
        return unusable ("the file belongs to another product");

    const auto name = xml->getStringAttribute (nameKey).trim();

    if (name.isEmpty())
        return unusable ("the preset has no name");

    xml->removeAttribute (nameKey);
    xml->removeAttribute (productKey);

    Contents contents;
    contents.name = name;
    contents.state = std::move (xml);
    return contents;
}

juce::String PresetFile::toText (const juce::String& name, const juce::XmlElement& state)
{
    juce::XmlElement preset (state);
    preset.setAttribute (productKey, productId);
    preset.setAttribute (nameKey, name);
    return preset.toString();
}

juce::Result PresetFile::write (const juce::File& target, const juce::String& name, const juce::XmlElement& state)
{
    const auto folder = target.getParentDirectory();

    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("The presets folder " + folder.getFullPathName() +
                                   " cannot be made: " + made.getErrorMessage());

    const auto text = toText (name, state);
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return juce::Result::fail ("The presets folder " + folder.getFullPathName() +
                                       " cannot be written to: " + stream.getStatus().getErrorMessage());

        const auto written = stream.writeText (text, false, false, "\n");
        stream.flush();

        if (! written || stream.getStatus().failed())
            return juce::Result::fail ("The preset could not be written completely (is the disk full?): " +
                                       stream.getStatus().getErrorMessage());
    }

    // What was written must read back as the same preset before it replaces anything.
    if (read (temporary.getFile()).name != name.trim())
        return juce::Result::fail ("The preset could not be written completely (is the disk full?)");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The preset could not be put in place in " + folder.getFullPathName());

    return juce::Result::ok();
}
} // namespace dravik

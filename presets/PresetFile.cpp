#include "presets/PresetFile.h"

#include "plugin/SavedStateText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik
{
namespace
{
    const char* const stateTag = "PARAMETERS";

    PresetFile::Contents unusable (const juce::String& problem)
    {
        PresetFile::Contents contents;
        contents.problem = problem;
        return contents;
    }

    juce::String describe (int error)
    {
        return juce::String (std::strerror (error));
    }

    // A save in progress is a hidden file beside its target whose name ends in something other
    // than the preset ending, so no listing takes it for a preset even if the save never
    // finishes. It is created exclusively, so two saves at once never write into one file.
    juce::File createTemporaryBeside (const juce::File& target, int& error)
    {
        juce::Random random;
        error = EEXIST;

        for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt)
        {
            const auto file = target.getSiblingFile ("." + target.getFileName() + "-" +
                                                     juce::String::toHexString (random.nextInt64()) + ".tmp");
            const auto descriptor =
                ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (descriptor >= 0)
            {
                ::close (descriptor);
                error = 0;
                return file;
            }

            error = errno;
        }

        return {};
    }

    // Whatever way a save ends, its temporary file does not stay behind.
    struct TemporaryFileRemover
    {
        juce::File file;

        ~TemporaryFileRemover() { file.deleteFile(); }
    };

    // The mode of the plain file a save replaces, to give the new one: replacing a preset does
    // not change who may read it.
    std::optional<mode_t> modeOf (const juce::File& file)
    {
        struct stat info
        {
        };

        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return std::nullopt;

        return info.st_mode & 07777;
    }

    // The folder's entry for a name just placed reaches the disk, so that a pedalboard switched off
    // soon after a save finds the new preset under its name. The file's bytes reached it before
    // (the stream's flush syncs them). A file system that cannot sync a folder still has the preset.
    void syncFolder (const juce::File& folder)
    {
        const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (descriptor < 0)
            return;

        ::fsync (descriptor);
        ::close (descriptor);
    }

    // Gives the finished preset the target's name in one step, and says why not (an errno) when
    // it cannot. Replacing, a preset there is swapped for the new one whole. As a new file, the
    // name is claimed in that same step, so a file that appeared there since the name was
    // chosen (another instance's preset) fails with EEXIST and is left as it is.
    int place (const juce::File& temporary, const juce::File& target, PresetFile::Placement placement)
    {
        const auto from = temporary.getFullPathName();
        const auto to = target.getFullPathName();

        if (placement == PresetFile::Placement::replacing)
            return std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? 0 : errno;

        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
            return 0;

        // A file system without that kind of rename (NFS, for one), or a sandbox that refuses
        // it, still claims a name in one step with a second link to the finished file.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
            return errno;

        if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
            return errno;

        ::unlink (from.toRawUTF8());
        return 0;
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

    // The XML reader expands the entities a document type declares, which a hostile file can
    // make endless; the plug-in never writes one, so such a file is not parsed at all.
    if (textDeclaresDocumentType (text, numBytes))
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

juce::Result PresetFile::write (const juce::File& target, const juce::String& name, const juce::XmlElement& state,
                                Placement placement)
{
    const auto folder = target.getParentDirectory();

    if (const auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("The presets folder " + folder.getFullPathName() +
                                   " cannot be made: " + made.getErrorMessage());

    const auto text = toText (name, state);
    int created = 0;
    TemporaryFileRemover temporary { createTemporaryBeside (target, created) };

    if (created != 0)
        return juce::Result::fail ("The presets folder " + folder.getFullPathName() +
                                   " cannot be written to: " + describe (created));

    {
        juce::FileOutputStream stream (temporary.file);

        if (! stream.openedOk())
            return juce::Result::fail ("The presets folder " + folder.getFullPathName() +
                                       " cannot be written to: " + stream.getStatus().getErrorMessage());

        const auto written = stream.writeText (text, false, false, "\n");
        stream.flush();

        if (! written || stream.getStatus().failed())
            return juce::Result::fail ("The preset could not be written completely (is the disk full?): " +
                                       stream.getStatus().getErrorMessage());
    }

    // What was written must read back as the same preset before it takes any name.
    if (read (temporary.file).name != name.trim())
        return juce::Result::fail ("The preset could not be written completely (is the disk full?)");

    if (const auto mode = placement == Placement::replacing ? modeOf (target) : std::nullopt;
        mode.has_value() && ::chmod (temporary.file.getFullPathName().toRawUTF8(), *mode) != 0)
        return juce::Result::fail ("The preset could not be put in place in " + folder.getFullPathName() + ": " +
                                   describe (errno));

    const auto placed = place (temporary.file, target, placement);

    if (placed == EEXIST && placement == Placement::newFile)
        return nameTaken();

    if (placed != 0)
        return juce::Result::fail ("The preset could not be put in place in " + folder.getFullPathName() + ": " +
                                   describe (placed));

    temporary.file = juce::File();
    syncFolder (folder);
    return juce::Result::ok();
}

juce::Result PresetFile::nameTaken()
{
    return juce::Result::fail ("A file of that name is there already.");
}
} // namespace dravik

// The musician's preset files: bad files are unusable and never hang or crash the reader,
// any name gets a safe file name and keeps itself, a failed save leaves the good file, a save
// that never finished leaves nothing that looks like a preset, and two instances of the plug-in
// saving at once never overwrite each other's presets.

#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetState.h"

#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

using dravik::PresetFile;
using dravik::PresetLibrary;

namespace
{
// What each fsync in this process synced, by path: the test binary's fsync stands in for the C
// library's, and calls it.
std::mutex syncedLock;
std::vector<juce::String> synced;
} // namespace

extern "C" int fsync (int descriptor)
{
    char path[4096] = {};
    const auto length = readlink (("/proc/self/fd/" + std::to_string (descriptor)).c_str(), path, sizeof (path) - 1);
    {
        const std::lock_guard<std::mutex> lock (syncedLock);
        synced.push_back (length > 0 ? juce::String::fromUTF8 (path, (int) length) : juce::String());
    }
    static const auto real = reinterpret_cast<int (*) (int)> (dlsym (RTLD_NEXT, "fsync"));
    return real (descriptor);
}

namespace
{
class PresetLibraryTest : public ::testing::Test
{
protected:
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("dravik-presets", "");
    PresetLibrary library { folder };
    ZelmarAudioProcessor processor;

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<juce::XmlElement> currentState() { return dravik::PresetState::capture (processor).createXml(); }

    juce::File writeFile (const juce::String& fileName, const juce::MemoryBlock& bytes)
    {
        const auto file = folder.getChildFile (fileName);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }

    juce::File writeText (const juce::String& fileName, const juce::String& text)
    {
        return writeFile (fileName, { text.toRawUTF8(), text.getNumBytesAsUTF8() });
    }

    juce::String goodText (const juce::String& name) { return PresetFile::toText (name, *currentState()); }

    float hushIn (const juce::File& file)
    {
        const auto contents = PresetFile::read (file);

        if (! contents.isUsable())
            return -1.0f;

        return dravik::PresetState::valueOf (dravik::PresetState::fromSaved (*contents.state, processor.parameters),
                                             "hush", -1.0f);
    }
};

// One instance of the plug-in, while another on the same folder saves a preset of its own in
// the moment between this one choosing a new preset's file and writing it.
class RacedLibrary : public PresetLibrary
{
public:
    RacedLibrary (juce::File presetFolder, std::function<void()> otherInstanceSaves)
        : PresetLibrary (std::move (presetFolder))
        , otherSave (std::move (otherInstanceSaves))
    {
    }

protected:
    void newFileChosen (const juce::File&) const override
    {
        if (! std::exchange (raced, true))
            otherSave();
    }

private:
    std::function<void()> otherSave;
    mutable bool raced = false;
};

juce::String entityBomb()
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE PARAMETERS [<!ENTITY a \"&a;&a;\">]>\n"
           "<PARAMETERS preset=\"&a;\" preset_for=\"urn:kovrin:dravik-orrel\"/>";
}
} // namespace

TEST_F (PresetLibraryTest, BadFilesAreListedAsUnusableAndLoadNothing)
{
    const auto good = goodText ("Good");
    juce::MemoryBlock garbage (4096);
    juce::Random random (7);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    juce::MemoryBlock enormous (PresetFile::maxBytes + 1, true);
    std::memcpy (enormous.getData(), good.toRawUTF8(), (size_t) good.getNumBytesAsUTF8());

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    auto malformed = text (good);
    malformed[40] = '\xc3'; // a lead byte without its continuation

    const Case cases[] = {
        { "garbage", garbage },
        { "empty", {} },
        { "cut short", text (good.substring (0, good.length() / 2)) },
        { "enormous", enormous },
        { "another plug-in's state",
          text ("<?xml version=\"1.0\"?><PARAMETERS preset=\"Theirs\"><PARAM id=\"gain\" value=\"1\"/></PARAMETERS>") },
        { "another product's root",
          text ("<?xml version=\"1.0\"?><Preset name=\"x\" preset_for=\"urn:kovrin:dravik-orrel\"/>") },
        { "a document type", text (entityBomb()) },
        { "no name", text (good.replace ("preset=\"Good\"", "preset=\"  \"")) },
        { "malformed UTF-8", malformed },
    };

    for (const auto& c : cases)
        writeFile (juce::String (c.what).replaceCharacter (' ', '-') + PresetFile::extension, c.bytes);

    writeText (juce::String ("good") + PresetFile::extension, good);

    // Unreadable: a named pipe (which would block a reader for ever) and a link to nothing.
    ASSERT_EQ (
        mkfifo (folder.getChildFile (juce::String ("pipe") + PresetFile::extension).getFullPathName().toRawUTF8(),
                0600),
        0);
    folder.getChildFile ("nothing").createSymbolicLink (
        folder.getChildFile (juce::String ("dangling") + PresetFile::extension), true);

    int usable = 0;

    for (const auto& entry : library.list())
    {
        if (entry.isUsable())
        {
            EXPECT_EQ (entry.name, "Good");
            ++usable;
        }
        else
        {
            EXPECT_FALSE (PresetFile::read (entry.file).isUsable()) << entry.name;
        }
    }

    EXPECT_EQ (usable, 1);

    for (const auto& c : cases)
        EXPECT_FALSE (PresetFile::parse (c.bytes).isUsable()) << c.what;
}

// Names keep every character; the file name is a safe spelling of them.
TEST_F (PresetLibraryTest, AnyNameGetsASafeFileNameAndKeepsItself)
{
    const juce::String names[] = {
        "a/b\\c",
        "../../etc/passwd",
        ".hidden",
        "..",
        "say \"wah\" 'now'",
        juce::String::fromUTF8 ("Funk \xf0\x9f\x8e\xb8 Wah"),
        juce::String::repeatedString ("x", 500),
        "   spaced   ",
        "a/b",
        "a?b",
        "<tag> & co",
        juce::String::fromUTF8 ("\xe2\x80\xae"
                                "evil"),
    };

    for (const auto& name : names)
    {
        ASSERT_TRUE (library.save (name, *currentState()).wasOk()) << name;

        const auto found = library.find (name);
        ASSERT_TRUE (found.has_value()) << name;
        EXPECT_EQ (found->name, name.trim());
        EXPECT_EQ (found->file.getParentDirectory(), folder) << name;
        EXPECT_FALSE (found->file.getFileName().startsWithChar ('.')) << name;
        EXPECT_LE (found->file.getFileName().getNumBytesAsUTF8(), 100u) << name;
        EXPECT_TRUE (found->file.getFileName().containsOnly (
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.23456789"))
            << found->file.getFileName();
    }

    EXPECT_EQ (library.list().size(), std::size (names)) << "two names that share a spelling share no file";
}

TEST_F (PresetLibraryTest, SavingUnderAnExistingNameReplacesThatPresetOnly)
{
    ASSERT_TRUE (library.save ("Mine", *currentState()).wasOk());
    dravik::test::setReal (processor, "hush", 0.5f);
    ASSERT_TRUE (library.save ("mine", *currentState()).wasOk());

    const auto entries = library.list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name, "mine");

    const auto contents = PresetFile::read (entries[0].file);
    ZelmarAudioProcessor fresh;
    EXPECT_FLOAT_EQ (dravik::PresetState::valueOf (dravik::PresetState::fromSaved (*contents.state, fresh.parameters),
                                                   "hush", -1.0f),
                     0.5f);
}

// A save reaches the disk before it says it is done: the new file's bytes before it takes the
// preset's name, then the folder that holds the name; a pedalboard switched off soon after keeps
// the new preset whole. A preset saved over keeps its file's mode.
TEST_F (PresetLibraryTest, ASaveReachesTheDiskAndKeepsTheModeOfTheFileItReplaces)
{
    const auto oldMask = umask (022);
    {
        const std::lock_guard<std::mutex> lock (syncedLock);
        synced.clear();
    }
    ASSERT_TRUE (library.save ("Mine", *currentState()).wasOk());
    const auto file = library.find ("Mine")->file;
    std::vector<juce::String> saved;
    {
        const std::lock_guard<std::mutex> lock (syncedLock);
        saved = synced;
    }
    const auto folderPath = folder.getFullPathName();
    const auto temporary = std::find_if (saved.begin(), saved.end(),
                                         [&] (const juce::String& path)
                                         { return path.startsWith (folderPath + "/." + file.getFileName()); });
    const auto holder = std::find (saved.begin(), saved.end(), folderPath);
    EXPECT_NE (temporary, saved.end()) << "the new file's bytes were not synced before it took the name";
    EXPECT_NE (holder, saved.end()) << "the folder was not synced after the name was taken";
    EXPECT_LT (temporary, holder) << "the folder was synced before the file";

    struct stat info
    {
    };
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0644u) << "a new preset";

    for (const mode_t mode : { 0600, 0640, 0664, 0604 })
    {
        ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_TRUE (library.save ("Mine", *currentState()).wasOk());
        ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, mode) << std::oct << mode;
    }

    umask (oldMask);
}

TEST_F (PresetLibraryTest, AFolderThatCannotBeMadeGivesAClearMessage)
{
    const auto blocker = folder.getChildFile ("blocked");
    blocker.replaceWithText ("a file where the folder should be");
    const PresetLibrary blocked (blocker.getChildFile ("Presets"));

    const auto result = blocked.save ("Mine", *currentState());
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (blocker.getFullPathName())) << result.getErrorMessage();
}

// Permissions do not stop the superuser, whom CI may run as; /proc stays read-only for all.
TEST_F (PresetLibraryTest, AReadOnlyFolderGivesAClearMessage)
{
    const bool superuser = geteuid() == 0;
    const PresetLibrary readOnly (superuser ? juce::File ("/proc/self") : folder);
    folder.setReadOnly (true);

    const auto result = readOnly.save ("Mine", *currentState());
    folder.setReadOnly (false);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("cannot be written to")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains (readOnly.getFolder().getFullPathName()))
        << result.getErrorMessage();
}

// A disk that fills up part-way through a save: the write fails, says so, and the preset that
// was there is still whole. A file size limit stands in for the full disk.
TEST_F (PresetLibraryTest, ASaveThatCannotFinishLeavesTheOldPresetWhole)
{
    ASSERT_TRUE (library.save ("Mine", *currentState()).wasOk());
    const auto before = library.find ("Mine")->file.loadFileAsString();

    dravik::test::setReal (processor, "elec_glow", 0.7f);
    const auto state = currentState();

    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit oldLimit {};
    getrlimit (RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    small.rlim_cur = 200;
    setrlimit (RLIMIT_FSIZE, &small);

    const auto result = library.save ("Mine", *state);

    setrlimit (RLIMIT_FSIZE, &oldLimit);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("disk full")) << result.getErrorMessage();
    EXPECT_EQ (library.find ("Mine")->file.loadFileAsString(), before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left behind";
}

TEST_F (PresetLibraryTest, RenamingWritesTheNewNameAndRemovesTheOldFile)
{
    ASSERT_TRUE (library.save ("Old", *currentState()).wasOk());
    ASSERT_TRUE (library.save ("Other", *currentState()).wasOk());
    const auto old = *library.find ("Old");

    EXPECT_TRUE (library.rename (old, "Other").failed()) << "a name in use is refused";
    ASSERT_TRUE (library.rename (old, "New / improved").wasOk());

    EXPECT_FALSE (old.file.exists());
    EXPECT_FALSE (library.find ("Old").has_value());
    ASSERT_TRUE (library.find ("New / improved").has_value());
    EXPECT_EQ (library.list().size(), 2u);
}

// A host killed in the middle of a save leaves its temporary file behind: this version's
// (hidden, not ending as a preset) or an earlier version's ("<file name>_temp<hex>" with the
// preset ending), half-written or whole. None is a preset, so Save, Rename and Delete act on
// the real file only; a preset the musician named like a leftover stays.
TEST_F (PresetLibraryTest, LeftoversOfUnfinishedSavesAreNotPresets)
{
    ASSERT_TRUE (library.save ("Name", *currentState()).wasOk());
    ASSERT_TRUE (library.save ("Solo_temp1", *currentState()).wasOk());
    const auto whole = goodText ("Name");

    struct Case
    {
        const char* fileName;
        juce::String text;
    };

    const Case leftovers[] = {
        { "Name_temp1a2b3c.dravikpreset", whole.substring (0, whole.length() / 2) },
        { "Name_tempffff0123.dravikpreset", whole },
        { ".Name_temp4d5e6f.dravikpreset", whole },
        { ".Name.dravikpreset-0123456789abcdef.tmp", whole },
    };

    for (const auto& c : leftovers)
        writeText (c.fileName, c.text);

    const auto listedFiles = [this]
    {
        juce::StringArray fileNames;

        for (const auto& entry : library.list())
            fileNames.add (entry.file.getFileName());

        return fileNames.joinIntoString (", ");
    };

    EXPECT_EQ (listedFiles(), "Name.dravikpreset, Solo_temp1.dravikpreset");

    dravik::test::setReal (processor, "hush", 0.5f);
    ASSERT_TRUE (library.save ("Name", *currentState()).wasOk());
    EXPECT_FLOAT_EQ (hushIn (folder.getChildFile ("Name.dravikpreset")), 0.5f);

    const auto saved = library.find ("Name");
    ASSERT_TRUE (saved.has_value());
    ASSERT_TRUE (library.rename (*saved, "Renamed").wasOk());
    EXPECT_FALSE (library.find ("Name").has_value());

    const auto renamed = library.find ("Renamed");
    ASSERT_TRUE (renamed.has_value());
    EXPECT_FLOAT_EQ (hushIn (renamed->file), 0.5f);
    ASSERT_TRUE (library.remove (*renamed).wasOk());
    EXPECT_EQ (listedFiles(), "Solo_temp1.dravikpreset");

    for (const auto& c : leftovers)
        EXPECT_EQ (folder.getChildFile (c.fileName).loadFileAsString(), c.text) << c.fileName << " was touched";
}

// Two instances of the plug-in on one folder give new presets the names "a/b" and "a?b", which
// share a file name's spelling, at the same moment: the other's preset takes the file this one
// chose just before this one writes it, and neither preset is lost.
TEST_F (PresetLibraryTest, TwoInstancesSavingOneSpellingAtOnceKeepBothPresets)
{
    const PresetLibrary other { folder };
    dravik::test::setReal (processor, "hush", 0.25f);
    const auto theirs = currentState();
    dravik::test::setReal (processor, "hush", 0.5f);
    const auto mine = currentState();

    struct Case
    {
        const char* what;
        std::function<juce::Result (const PresetLibrary&)> nameMineAB;
    };

    const Case cases[] = {
        { "saving", [&] (const PresetLibrary& ours) { return ours.save ("a/b", *mine); } },
        { "renaming",
          [&] (const PresetLibrary& ours)
          {
              if (! other.save ("Old", *mine))
                  return juce::Result::fail ("the preset to rename could not be saved");

              return ours.rename (*ours.find ("Old"), "a/b");
          } },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        folder.createDirectory();
        const RacedLibrary racing { folder, [&] { other.save ("a?b", *theirs); } };

        ASSERT_TRUE (c.nameMineAB (racing).wasOk()) << c.what;
        const auto minePreset = racing.find ("a/b");
        const auto theirPreset = racing.find ("a?b");
        ASSERT_TRUE (minePreset.has_value() && theirPreset.has_value()) << c.what;
        EXPECT_NE (minePreset->file, theirPreset->file) << c.what;
        EXPECT_FLOAT_EQ (hushIn (minePreset->file), 0.5f) << c.what;
        EXPECT_FLOAT_EQ (hushIn (theirPreset->file), 0.25f) << c.what;
        EXPECT_EQ (racing.list().size(), 2u) << c.what;
    }
}

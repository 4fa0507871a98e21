// The musician's preset files: bad files are unusable and never hang or crash the reader,
// any name gets a safe file name and keeps itself, and a failed save leaves the good file.

#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetState.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using dravik::PresetFile;
using dravik::PresetLibrary;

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

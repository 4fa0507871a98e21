/*
 * Checks the window's zoom from reading its text up to the painted picture. WindowZoom accepts
 * five percentages, turns them into a window side and keeps the user's default in a settings file;
 * the processor carries a project's own zoom in its state as window_zoom. A window opens at the
 * zoom its state names, else at the default, else at 100 %. A zoom in the state that is not one of
 * the five gives 100 % and not the default. Tests that write the settings file hold a
 * DefaultZoomFile, which removes it before and after.
 */
#include "support/EditorFixture.h"

#include "editor/WindowZoom.h"
#include "look/Palette.h"

#include <cmath>
#include <limits>

using dravik::WindowZoom;

namespace
{
/** The user's settings file for the tests' own configuration folder, removed again after
    each test so that every other window opens at 100 %. */
struct DefaultZoomFile
{
    // Also deletes on the way in, in case a run that broke off left a file behind. The member is
    // initialised before this body runs, so its path is already known.
    DefaultZoomFile() { file.deleteFile(); }
    ~DefaultZoomFile() { file.deleteFile(); }

    void write (const juce::String& text) const
    {
        // The folder may not exist yet, and the file could not be written without it.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }

    const juce::File file = WindowZoom::settingsFile();
};

// Follows the XML that a JUCE PropertiesFile writes. The text goes in unescaped, so it must not
// contain quotes, ampersands or angle brackets unless the file is meant to be broken.
juce::String settingsHolding (const juce::String& zoomText)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"zoom\" val=\"" + zoomText +
           "\"/></PROPERTIES>\n";
}

// Builds a state as a host would hand it back, wrapped in JUCE's binary form. It also sets mode to
// 2, so a test can see that the rest of the state is read whatever the zoom says. The XML has to
// be well formed, because the parsed result is dereferenced unchecked.
juce::MemoryBlock stateWithZoom (const juce::String& zoomText)
{
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS window_zoom=\"" + zoomText +
                     "\"><PARAM id=\"mode\" value=\"2.0\"/></PARAMETERS>";
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), state);
    return state;
}

bool stateNamesAZoom (ZelmarAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml == nullptr || xml->hasAttribute ("window_zoom");
}

// Opens a window only long enough to measure it. This is more than a reading: opening also gives
// the processor its window zoom, so a state saved before this call can differ from one saved after
// it.
int windowSideOf (ZelmarAudioProcessor& processor)
{
    const auto window = openWindow (processor);
    EXPECT_EQ (window->getWidth(), window->getHeight());
    return window->getWidth();
}

// Texts a state or the settings file may hold in place of a zoom, none of them one of the five.
const char* const notAZoom[] = { "",     "-150", "0",   "99",  "120", "300",  "150.0",
                                 "1.5",  "1e3",  "NaN", "inf", "abc", "150%", "99999999999999999999",
                                 "0150", "+150" };
} // namespace

//==============================================================================
TEST (WindowZoom, OnlyTheFiveZoomsAreRead)
{
    for (const auto percent : WindowZoom::percents)
    {
        EXPECT_EQ (WindowZoom::parse (juce::String (percent)), percent);
        // Blanks and line ends around the number are ignored.
        EXPECT_EQ (WindowZoom::parse (" " + juce::String (percent) + "\n"), percent);
    }

    // Only the exact digits count: "150.0", "0150" and "+150" all mean 150 to a lenient number
    // reader, yet none of them is accepted.
    for (const auto* text : notAZoom)
        EXPECT_FALSE (WindowZoom::parse (text).has_value()) << '"' << text << '"';
}

TEST (WindowZoom, TheWindowIsTheDesignedSquareTimesTheZoom)
{
    // The designed side is 560, so 125 % gives 560 * 1.25 = 700.
    const std::pair<int, int> sides[] = { { 100, 560 }, { 125, 700 }, { 150, 840 }, { 175, 980 }, { 200, 1120 } };

    for (const auto& [percent, side] : sides)
        EXPECT_EQ (WindowZoom::sideFor (percent), side) << percent;
}

TEST (WindowZoom, AHostScaleIsHeldToOneThatFitsAScreen)
{
    struct Case
    {
        float hostScale, expected;
    };

    // Positive finite scales are held between 0.5 and 3, so 10 becomes 3 and even the smallest
    // float becomes 0.5. Zero, negative, infinite and not-a-number scales say nothing useful and
    // become 1, not the nearest limit.
    const Case cases[] = {
        { 1.0f, 1.0f },
        { 1.25f, 1.25f },
        { 1.5f, 1.5f },
        { 2.0f, 2.0f },
        { 3.0f, 3.0f },
        { 0.0f, 1.0f },
        { -2.0f, 1.0f },
        { -0.0f, 1.0f },
        { 10.0f, 3.0f },
        { 0.1f, 0.5f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), 1.0f },
        { std::numeric_limits<float>::denorm_min(), 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WindowZoom::clampHostScale (c.hostScale), c.expected) << c.hostScale;
}

//==============================================================================
TEST (WindowZoomSettings, TheDefaultSurvivesInTheSettingsFile)
{
    const DefaultZoomFile settings;
    EXPECT_EQ (WindowZoom::loadDefault (settings.file), 100) << "no file yet";

    for (const auto percent : WindowZoom::percents)
    {
        // An ASSERT, since reading back means nothing if the store failed.
        ASSERT_TRUE (WindowZoom::storeDefault (settings.file, percent));
        EXPECT_EQ (WindowZoom::loadDefault (settings.file), percent);
    }

    // 130 is refused and the file left alone, so the last zoom the loop stored, 200, is still
    // there.
    EXPECT_FALSE (WindowZoom::storeDefault (settings.file, 130));
    EXPECT_EQ (WindowZoom::loadDefault (settings.file), 200) << "a zoom that is not offered is not stored";
}

TEST (WindowZoomSettings, ASettingsFileWithoutAZoomGivesOneHundredPercent)
{
    const DefaultZoomFile settings;

    for (const auto* text : notAZoom)
    {
        settings.write (settingsHolding (text));
        EXPECT_EQ (WindowZoom::loadDefault (settings.file), 100) << '"' << text << '"';
    }

    struct Case
    {
        const char* name;
        juce::String contents;
    };

    // Most rows name 150 somewhere, so a reader that is too lenient would show. In "cut short" the
    // 17 characters after the number go, and then the number's own three. The last row is valid up
    // to its end and is refused for its size alone: 20000 comments of 8 characters add 160000.
    const Case files[] = {
        { "empty", "" },
        { "not XML", "zoom=150" },
        { "another document", "<VALUE name=\"zoom\" val=\"150\"/>" },
        { "cut short", settingsHolding ("150").dropLastCharacters (20) },
        { "a document type that expands itself", "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"&a;&a;\">]>"
                                                 "<PROPERTIES><VALUE name=\"zoom\" val=\"&a;\"/></PROPERTIES>" },
        { "far too large", settingsHolding ("150") + juce::String::repeatedString ("<!-- -->", 20000) },
    };

    for (const auto& c : files)
    {
        settings.write (c.contents);
        EXPECT_EQ (WindowZoom::loadDefault (settings.file), 100) << c.name;
    }

    // 0xff and 0xfe never occur in UTF-8, so these bytes are written as raw data and not through a
    // juce::String.
    const unsigned char notUtf8[] = { '<', 'P', 0xff, 0xfe, '1', '5', '0' };
    ASSERT_TRUE (settings.file.replaceWithData (notUtf8, sizeof (notUtf8)));
    EXPECT_EQ (WindowZoom::loadDefault (settings.file), 100) << "not text";

    // Breaks off inside an attribute: storing must not depend on being able to read what was
    // there.
    settings.write ("<PROPERTIES><VALUE name=\"zoom\" val=\"");
    EXPECT_TRUE (WindowZoom::storeDefault (settings.file, 125)) << "a damaged file is written afresh";
    EXPECT_EQ (WindowZoom::loadDefault (settings.file), 125);
}

TEST (WindowZoomSettings, AnUnwritableFolderStopsNeitherTheWindowNorTheChoice)
{
    // A plain file where the configuration folder should be: no folder can be made in it,
    // whoever runs the test.
    const juce::TemporaryFile blocker;
    ASSERT_TRUE (blocker.getFile().replaceWithText ("not a folder"));
    const auto unwritable = blocker.getFile().getChildFile ("Dravik Orrel").getChildFile ("window.settings");

    EXPECT_FALSE (WindowZoom::storeDefault (unwritable, 150));
    EXPECT_EQ (WindowZoom::loadDefault (unwritable), 100);

    // Kept so that the variable can be set back at the end; the tests that run later in this
    // process use the same folder.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    ::setenv ("XDG_CONFIG_HOME", blocker.getFile().getFullPathName().toRawUTF8(), 1);

    {
        // The inner scope closes the window and its processor before the variable is set back, so
        // both live entirely with the blocked folder.
        ZelmarAudioProcessor processor;
        auto window = openWindow (processor);
        auto& editor = dynamic_cast<ZelmarAudioProcessorEditor&> (*window);
        EXPECT_EQ (editor.getWidth(), 560);

        editor.setZoom (150);
        EXPECT_EQ (editor.getWidth(), 840);
        EXPECT_EQ (processor.getWindowZoom(), 150) << "the project keeps the zoom though no default was stored";
    }

    ::setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1);
}

//==============================================================================
using EditorZoom = EditorTest;

TEST_F (EditorZoom, TheWindowGrowsAndTheLayoutScalesWithIt)
{
    const auto& pedalBox = control ("pedalSlider");
    const auto& learn = control ("learnButton");
    // Measured before any setZoom, at the designed size, and in the editor's own coordinates.
    // getLocalArea takes every transform between control and editor into account, which getBounds
    // would not.
    const auto designedPedal = editor().getLocalArea (&pedalBox, pedalBox.getLocalBounds());
    const auto designedLearn = editor().getLocalArea (&learn, learn.getLocalBounds());

    for (const auto percent : WindowZoom::percents)
    {
        editor().setZoom (percent);
        const auto scale = (float) percent / 100.0f;
        const auto side = WindowZoom::sideFor (percent);

        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, side, side)) << percent;
        EXPECT_EQ (editor().getZoom(), percent);
        EXPECT_EQ (processor.getWindowZoom(), percent);
        // Compared as floats, because a scaled edge need not fall on a whole pixel: 190 becomes
        // 237.5 at 125 %. Exact equality works since 1, 1.25, 1.5, 1.75 and 2 have exact binary
        // forms.
        EXPECT_EQ (editor().getLocalArea (&pedalBox, pedalBox.getLocalBounds().toFloat()),
                   designedPedal.toFloat() * scale)
            << percent;
        EXPECT_EQ (editor().getLocalArea (&learn, learn.getLocalBounds().toFloat()), designedLearn.toFloat() * scale)
            << "the pedal drivers' strip zooms too, at " << percent;
    }

    // The loop above ended at 200 %, so 1120 is the width that has to stay.
    for (const auto percent : { 0, -100, 130, 250, 10000 })
    {
        editor().setZoom (percent);
        EXPECT_EQ (editor().getWidth(), 1120) << percent << " is not offered and changes nothing";
    }
}

TEST_F (EditorZoom, TheZoomedWindowPaintsTheSamePictureLarger)
{
    // Taken before the zoom changes, as the picture to compare with.
    const auto designed = editor().createComponentSnapshot (editor().getLocalBounds());
    editor().setZoom (200);
    const auto zoomed = editor().createComponentSnapshot (editor().getLocalBounds());
    ASSERT_EQ (zoomed.getWidth(), 1120);

    // Inside every flat area of the designed picture, the zoomed one has the same colour
    // at twice the position: the meter, the knobs' caps and bodies, the background.
    int compared = 0, differing = 0;

    // Samples every third point, 186 each way or 34596 in all. Starting at 1 and stopping before
    // 559 keeps the neighbours read below inside the picture.
    for (int y = 1; y < 559; y += 3)
        for (int x = 1; x < 559; x += 3)
        {
            const auto colour = designed.getPixelAt (x, y);
            bool flat = true;

            // A point counts as flat when all of its 3 by 3 surroundings have one colour. Edges
            // and text are left out this way, since they are smoothed differently at each size.
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = designed.getPixelAt (x + dx, y + dy) == colour;

            if (! flat)
                continue;

            ++compared;
            // At 200 % pixel x covers the columns 2x and 2x + 1. For x = 10 the flat surroundings
            // reach from 18 to 23, and the column read is 21, well inside them.
            const auto scaled = zoomed.getPixelAt (x * 2 + 1, y * 2 + 1);
            // Allows each colour channel to be off by 2, for rounding in gradients and blending.
            const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
            differing += near (scaled.getRed(), colour.getRed()) && near (scaled.getGreen(), colour.getGreen()) &&
                                 near (scaled.getBlue(), colour.getBlue())
                             ? 0
                             : 1;
        }

    // Guards the next check, which would say little if hardly any flat points had been found.
    EXPECT_GT (compared, 10000);
    // Fewer than one in a hundred may differ: with 12000 points compared, at most 119.
    EXPECT_LT (differing, compared / 100) << differing << " of " << compared << " flat points differ";
}

TEST_F (EditorZoom, AHostScaleMultipliesWithTheZoomAndIsHeldToAScreen)
{
    // A zoom other than 100 %, so that a host scale replacing the zoom would give another result
    // than one multiplied with it.
    editor().setZoom (150);

    struct Case
    {
        float hostScale, applied;
    };

    const Case cases[] = { { 1.5f, 1.5f }, { 2.0f, 2.0f }, { 0.0f, 1.0f }, { -1.0f, 1.0f }, { 10.0f, 3.0f } };

    for (const auto& c : cases)
    {
        editor().setScaleFactor (c.hostScale);
        // The scale a control is drawn at, which is also the scale the framework gives the
        // list a combo box pops up and the menus opened from the window.
        const auto drawnAt = juce::Component::getApproximateScaleFactorForComponent (&control ("modeBox"));

        // The host's 2 gives 1.5 * 2 = 3. Its 10 is first held to 3 and so gives 4.5, which means
        // the limit is on the host's part and not on the product.
        EXPECT_FLOAT_EQ (drawnAt, 1.5f * c.applied) << c.hostScale;
        EXPECT_EQ (editor().getWidth(), 840) << "the host's part stays with the framework's scale";
    }
}

TEST_F (EditorZoom, TheProjectReopensAtItsZoom)
{
    editor().setZoom (175);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const DefaultZoomFile settings;
    // 125 differs from both project zooms used here, so the measured side tells which source won:
    // 980 or 560 for the project, 700 for the default.
    ASSERT_TRUE (WindowZoom::storeDefault (settings.file, 125));

    ZelmarAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (windowSideOf (reopened), 980) << "the project's zoom, not the default";

    // A musician who chose 100 % gets 100 % back, whatever their default is by then.
    editor().setZoom (100);
    // Saved again into the same block, which replaces the state at 175 %.
    processor.getStateInformation (state);
    EXPECT_TRUE (stateNamesAZoom (processor));

    ZelmarAudioProcessor reopenedAt100;
    reopenedAt100.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (windowSideOf (reopenedAt100), 560) << "the project's 100 %, not the default";

    // A project saved before the window had set a zoom opens at the default.
    ZelmarAudioProcessor neverOpened, reopenedWithout;
    neverOpened.getStateInformation (state);
    reopenedWithout.setStateInformation (state.getData(), (int) state.getSize());
    // This also shows that choosing 100 % in the open window left the stored default at 125.
    EXPECT_EQ (windowSideOf (reopenedWithout), 700) << "a state without a zoom opens at the default";
}

TEST_F (EditorZoom, AStateRestoredWhileTheWindowIsOpenBringsItsZoom)
{
    // The window has had a tick with its old state before the new one arrives, as in a session
    // that is already running.
    tick();
    const auto state = stateWithZoom ("150");
    processor.setStateInformation (state.getData(), (int) state.getSize());
    tick();

    EXPECT_EQ (editor().getWidth(), 840);

    // A preset, or a project saved before any window set a zoom, names none: the window stays
    // as it is.
    ZelmarAudioProcessor other;
    // No window was ever opened on this processor, so its state has no zoom to name.
    juce::MemoryBlock withoutZoom;
    other.getStateInformation (withoutZoom);
    processor.setStateInformation (withoutZoom.getData(), (int) withoutZoom.getSize());
    tick();

    EXPECT_EQ (editor().getWidth(), 840);
}

TEST (EditorZoomDefault, ANewWindowOpensAtTheDefaultAndKeepsItInItsProject)
{
    const DefaultZoomFile settings;
    ZelmarAudioProcessor untouched;
    juce::MemoryBlock before;
    // Taken while no default is stored, as the reference for the comparison below.
    untouched.getStateInformation (before);

    ASSERT_TRUE (WindowZoom::storeDefault (settings.file, 150));

    ZelmarAudioProcessor processor;
    juce::MemoryBlock noWindowYet;
    processor.getStateInformation (noWindowYet);
    EXPECT_EQ (noWindowYet, before) << "the default does not reach a state until a window opens";

    // Opening the window is the step that hands the default to the processor, which the next line
    // then finds there.
    EXPECT_EQ (windowSideOf (processor), 840);
    EXPECT_EQ (processor.getWindowZoom(), 150);
}

TEST (EditorZoomDefault, AStateZoomThatIsNotOneOfTheFiveGivesOneHundredPercent)
{
    const DefaultZoomFile settings;
    // The default is 200 so that falling back to it would show as a side of 1120 instead of 560.
    ASSERT_TRUE (WindowZoom::storeDefault (settings.file, 200));

    for (const auto* text : notAZoom)
    {
        ZelmarAudioProcessor processor;
        const auto state = stateWithZoom (text);
        processor.setStateInformation (state.getData(), (int) state.getSize());

        // An unusable zoom must not cost the rest of the state: the mode from the same state is
        // still applied.
        EXPECT_EQ (processor.parameters.getRawParameterValue (dravik::ids::mode)->load(), 2.0f) << text;
        EXPECT_EQ (windowSideOf (processor), 560) << '"' << text << '"';

        // Read after the window has been opened and closed, so the processor now holds 100 and not
        // the text it was given.
        EXPECT_EQ (processor.getWindowZoom(), 100) << text;
    }
}

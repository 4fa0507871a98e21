// The preset bar in the window: loading through the host, the edited mark, and the musician's
// own presets saved, renamed and deleted through the bar's dialogs, which the tests answer.

#include <gtest/gtest.h>

#include "editor/PresetBar.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetState.h"
#include "support/EditorFixture.h"

#include <algorithm>
#include <map>

using dravik::PresetLibrary;

namespace
{
class PresetBarTest : public EditorTest
{
protected:
    PresetLibrary library; // the same folder the window uses: the tests' own data folder

    // What the dialogs were asked, and how the musician answers them.
    juce::StringArray asked, told;
    juce::String nameToGive;
    bool answerYes = true;

    void SetUp() override
    {
        library.getFolder().deleteRecursively();

        auto& dialogs = bar().dialogs;
        dialogs.askForName = [this] (auto& title, auto&, auto onName)
        {
            asked.add (title);
            onName (nameToGive);
        };
        dialogs.confirm = [this] (auto& question, auto onAnswer)
        {
            asked.add (question);
            onAnswer (answerYes);
        };
        dialogs.tell = [this] (auto& message) { told.add (message); };
    }

    void TearDown() override { library.getFolder().deleteRecursively(); }

    PresetBar& bar() { return control<PresetBar> ("presetBar"); }

    void saveAs (const juce::String& name)
    {
        nameToGive = name;
        bar().saveAs();
    }
};
} // namespace

TEST_F (PresetBarTest, SitsRightOfTheModeSelectorWithinTheWindow)
{
    const auto bounds = bar().getBounds();
    EXPECT_GE (bounds.getX(), control ("modeBox").getRight());
    EXPECT_EQ (bounds.getY(), control ("modeBox").getY());
    EXPECT_LE (bounds.getRight(), editor().getWidth() - 12);
    EXPECT_EQ (bar().getShownName(), "No preset");
}

TEST_F (PresetBarTest, LoadingAFactoryPresetTellsTheHostAndShowsItsName)
{
    bar().loadFactoryPreset (11); // Glow Lead
    EXPECT_EQ (bar().getShownName(), dravik::factoryPresets()[11].name);
    EXPECT_TRUE (hostHeard (dravik::ids::elecGlow));
    EXPECT_NEAR (value (dravik::ids::elecGlow), 0.45f, 1.0e-6f);

    // The window's voicing memory takes the preset's voicing as it finds it.
    tick();
    EXPECT_FLOAT_EQ (value (dravik::ids::pedalLow), 0.2f);
}

TEST_F (PresetBarTest, TheEditedMarkAppearsOnAChangeAndClearsOnSave)
{
    bar().loadFactoryPreset (0);
    EXPECT_FALSE (bar().getShownName().endsWith (PresetBar::editedMark));

    automate (dravik::ids::position, 0.9f);
    bar().refresh();
    EXPECT_FALSE (bar().getShownName().endsWith (PresetBar::editedMark)) << "playing the pedal is no edit";

    automate (dravik::ids::hush, 0.3f);
    bar().refresh();
    EXPECT_EQ (bar().getShownName(), juce::String ("Kingston Straight") + PresetBar::editedMark);

    saveAs ("Kingston Hushed");
    EXPECT_EQ (bar().getShownName(), "Kingston Hushed");
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
}

TEST_F (PresetBarTest, SaveRenameAndDeleteRoundTripThroughTheFiles)
{
    automate (dravik::ids::elecAir, 4.0f);
    saveAs ("Airy");

    const auto saved = library.find ("Airy");
    ASSERT_TRUE (saved.has_value());
    EXPECT_TRUE (saved->file.existsAsFile());

    // Loaded again after a change, it brings the saved setting back.
    automate (dravik::ids::elecAir, 0.0f);
    bar().loadUserPreset (*saved);
    EXPECT_FLOAT_EQ (value (dravik::ids::elecAir), 4.0f);

    nameToGive = "Airier";
    bar().renameCurrent();
    EXPECT_FALSE (saved->file.exists());
    ASSERT_TRUE (library.find ("Airier").has_value());
    EXPECT_EQ (bar().getShownName(), "Airier");

    answerYes = false;
    bar().deleteCurrent();
    EXPECT_TRUE (library.find ("Airier").has_value()) << "answering no keeps the preset";

    answerYes = true;
    bar().deleteCurrent();
    EXPECT_FALSE (library.find ("Airier").has_value());
    EXPECT_TRUE (library.list().empty());
    EXPECT_EQ (bar().getShownName(), "No preset");
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
}

TEST_F (PresetBarTest, SavingOverAnExistingNameAsksFirst)
{
    automate (dravik::ids::hush, 0.2f);
    saveAs ("Mine");
    const auto before = library.find ("Mine")->file.loadFileAsString();

    automate (dravik::ids::hush, 0.8f);
    answerYes = false;
    saveAs ("MINE");
    ASSERT_EQ (asked.size(), 3); // the first name, the second name, then whether to replace
    EXPECT_TRUE (asked[2].contains ("Replace")) << asked[2];
    EXPECT_EQ (library.find ("Mine")->file.loadFileAsString(), before);

    answerYes = true;
    saveAs ("MINE");
    EXPECT_NE (library.find ("Mine")->file.loadFileAsString(), before);
    EXPECT_EQ (library.list().size(), 1u);
}

// Next and previous go through the factory presets, then the musician's, and round.
TEST_F (PresetBarTest, NextAndPreviousStepThroughEveryPresetAndRound)
{
    saveAs ("Zed");
    const auto& factory = dravik::factoryPresets();

    bar().loadFactoryPreset ((int) factory.size() - 1);
    control<juce::Button> ("presetNext").onClick();
    EXPECT_EQ (bar().getShownName(), "Zed");

    bar().step (1);
    EXPECT_EQ (bar().getShownName(), factory[0].name);

    control<juce::Button> ("presetPrevious").onClick();
    EXPECT_EQ (bar().getShownName(), "Zed");
}

TEST_F (PresetBarTest, AFileThatWentBadLoadsNothingAndSaysWhy)
{
    saveAs ("Fragile");
    const auto entry = *library.find ("Fragile");
    entry.file.replaceWithText ("<?xml version=\"1.0\"?><PARAMETERS");

    automate (dravik::ids::hush, 0.4f);
    const auto before = allValues();
    bar().loadUserPreset (entry);

    EXPECT_EQ (allValues(), before);
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("Fragile")) << told[0];
}

TEST_F (PresetBarTest, TheShownPresetSurvivesClosingTheWindow)
{
    bar().loadFactoryPreset (3);
    reopen();
    EXPECT_EQ (bar().getShownName(), dravik::factoryPresets()[3].name);
}

// A preset chosen in the host's own browser (VST3 or LV2) arrives as a state carrying its name;
// a project's state carries none and leaves the bar's preset shown as edited.
TEST_F (PresetBarTest, ShowsAPresetTheHostRestored)
{
    ZelmarAudioProcessor scratch;
    const auto& preset = dravik::factoryPresets()[6];
    const auto hostState = dravik::PresetState::toHostState (
        dravik::PresetState::fromFactory (preset, scratch.parameters), preset.name, scratch);

    processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
    bar().refresh();
    EXPECT_EQ (bar().getShownName(), preset.name);

    juce::MemoryBlock project;
    ZelmarAudioProcessor().getStateInformation (project);
    processor.setStateInformation (project.getData(), (int) project.getSize());
    bar().refresh();
    EXPECT_EQ (bar().getShownName(), juce::String (preset.name) + PresetBar::editedMark);
}

// The menu: every factory preset, the musician's own with an unusable file greyed out and
// saying why, and Rename and Delete only while one of the musician's own is loaded.
TEST_F (PresetBarTest, TheMenuListsEveryPresetAndGreysOutWhatCannotBeUsed)
{
    saveAs ("Mine");
    library.getFolder()
        .getChildFile (juce::String ("Broken") + dravik::PresetFile::extension)
        .replaceWithText ("not a preset");
    bar().loadFactoryPreset (0);

    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::map<juce::String, bool> enabledByText;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
                enabledByText[it.getItem().text] = it.getItem().isEnabled;

        return enabledByText;
    };

    auto items = itemsOf (bar().createMenu());

    for (const auto& preset : dravik::factoryPresets())
        EXPECT_TRUE (items[preset.name]) << preset.name;

    EXPECT_TRUE (items["Mine"]);
    EXPECT_TRUE (std::any_of (items.begin(), items.end(),
                              [] (const auto& item)
                              { return item.first.startsWith ("Broken (unusable") && ! item.second; }));
    EXPECT_TRUE (items[juce::String::fromUTF8 ("Save As\xe2\x80\xa6")]);
    EXPECT_FALSE (items[juce::String::fromUTF8 ("Rename\xe2\x80\xa6")]);
    EXPECT_FALSE (items["Delete"]);

    bar().loadUserPreset (*library.find ("Mine"));
    items = itemsOf (bar().createMenu());
    EXPECT_TRUE (items[juce::String::fromUTF8 ("Rename\xe2\x80\xa6")]);
    EXPECT_TRUE (items["Delete"]);
}

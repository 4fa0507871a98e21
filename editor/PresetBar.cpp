/*
 * Shows the current preset's name, with buttons to step through the presets and a menu to load,
 * save, rename and delete them. What counts as current lives in the processor's presetSession, so
 * it outlasts the bar: a name, the state to compare against, whether it is the musician's own, and
 * the count of host restores already seen. Loading or saving fills all four, and refresh derives
 * the button's text from them. Questions go through the dialogs functions, whose answers arrive
 * later in callbacks, so these check that the bar still exists before touching it.
 */
#include "editor/PresetBar.h"

#include "look/Palette.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetState.h"

namespace
{
constexpr int refreshHz = 5;

// Menu item IDs: the factory presets from 1, the musician's from 1000, then the actions.
constexpr int firstFactoryItem = 1;
// Index 0 of the musician's list is item 1000 and index 4 is item 1004, which leaves IDs 1 to 999
// to the factory presets.
constexpr int firstUserItem = 1000;
constexpr int saveAsItem = 3001, renameItem = 3002, deleteItem = 3003;

const char* const noPresetText = "No preset";
} // namespace

PresetBar::PresetBar (ZelmarAudioProcessor& p, juce::File presetFolder)
    : audioProcessor (p)
    , library (std::move (presetFolder))
{
    dialogs.askForName = [this] (auto& title, auto& suggestion, auto onName)
    { askForNameWithAlert (title, suggestion, std::move (onName)); };
    dialogs.confirm = [this] (auto& question, auto onAnswer) { confirmWithAlert (question, std::move (onAnswer)); };
    dialogs.tell = [this] (auto& message) { tellWithAlert (message); };

    for (auto* button : { &previousButton, &nextButton, &nameButton })
        addAndMakeVisible (button);

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    nameButton.setTooltip ("Presets");

    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    nameButton.onClick = [this] { showMenu(); };

    previousButton.setComponentID ("presetPrevious");
    nextButton.setComponentID ("presetNext");
    nameButton.setComponentID ("presetName");

    refresh();
    startTimerHz (refreshHz);
}

PresetBar::~PresetBar() = default;

void PresetBar::resized()
{
    auto area = getLocalBounds();
    previousButton.setBounds (area.removeFromLeft (26));
    nextButton.setBounds (area.removeFromRight (26));
    nameButton.setBounds (area.reduced (4, 0));
}

//==============================================================================
void PresetBar::refresh()
{
    // Comes first because it may replace the session that the text below is made from.
    adoptPresetRestoredByHost();
    const auto& session = audioProcessor.presetSession;
    auto text = session.name.isEmpty() ? juce::String (noPresetText) : session.name;

    // Compares the settings with the state kept when the preset was loaded, saved or adopted, so
    // turning a control back to exactly where it was also removes the mark.
    if (session.name.isNotEmpty() && session.state.isValid() &&
        dravik::PresetState::differs (session.state, audioProcessor))
        text << editedMark;

    if (text != nameButton.getButtonText())
        nameButton.setButtonText (text);
}

// A preset chosen in the host's own browser arrives as a restored state that carries its name.
void PresetBar::adoptPresetRestoredByHost()
{
    auto& session = audioProcessor.presetSession;
    const auto [restores, name] = audioProcessor.getLastRestoredPreset();

    // The count, not the name, reveals a new restore, so restoring the same preset again is still
    // noticed.
    if (restores == session.statesRestoredSeen)
        return;

    // Noted even when the restored state has no name; the session then keeps the preset it had.
    session.statesRestoredSeen = restores;

    if (name.isNotEmpty())
    {
        const auto* factory = dravik::findFactoryPreset (name);
        session.name = factory != nullptr ? juce::String (factory->name) : name;
        session.state = dravik::PresetState::capture (audioProcessor);
        // Factory names are looked up first and win over a file of the same name. A name found in
        // neither place is still shown but does not count as a user preset, so Rename and Delete
        // stay disabled.
        session.isUserPreset = factory == nullptr && library.find (name).has_value();
    }
}

void PresetBar::loadFactoryPreset (int index)
{
    const auto& presets = dravik::factoryPresets();

    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;

    const auto& preset = presets[(size_t) index];
    auto state = dravik::PresetState::fromFactory (preset, audioProcessor.parameters);
    dravik::PresetState::apply (state, audioProcessor);
    // The restore count is read after apply, so refresh finds nothing new and does not put an
    // earlier host restore in place of this choice.
    audioProcessor.presetSession = { preset.name, state, false, audioProcessor.getLastRestoredPreset().first };
    refresh();
}

// A file that went bad since the menu listed it changes nothing and says why.
void PresetBar::loadUserPreset (const dravik::PresetLibrary::Entry& entry)
{
    const auto contents = dravik::PresetFile::read (entry.file);

    if (! contents.isUsable())
    {
        dialogs.tell ("The preset \"" + entry.name + "\" cannot be loaded: " + contents.problem + ".");
        return;
    }

    auto state = dravik::PresetState::fromSaved (*contents.state, audioProcessor.parameters);
    dravik::PresetState::apply (state, audioProcessor);
    audioProcessor.presetSession = { contents.name, state, true, audioProcessor.getLastRestoredPreset().first };
    refresh();
}

// Treats the factory presets and the usable user presets as one ring, factory first. With 10
// factory and 3 user presets, total is 13: a step forward from 12 gives (12 + 1 + 13) % 13 = 0,
// and a step back from 0 gives (0 - 1 + 13) % 13 = 12.
void PresetBar::step (int direction)
{
    const auto numFactory = (int) dravik::factoryPresets().size();
    std::vector<dravik::PresetLibrary::Entry> user;

    for (auto& entry : library.list())
        if (entry.isUsable())
            user.push_back (entry);

    const auto total = numFactory + (int) user.size();
    const auto& session = audioProcessor.presetSession;
    int current = -1;

    // isUserPreset decides which list is searched, so a user preset that shares a factory preset's
    // name keeps its own place in the ring.
    for (int i = 0; i < numFactory && ! session.isUserPreset; ++i)
        if (session.name == dravik::factoryPresets()[(size_t) i].name)
            current = i;

    for (int i = 0; i < (int) user.size() && session.isUserPreset; ++i)
        if (session.name == user[(size_t) i].name)
            current = numFactory + i;

    // With no current preset, next starts at the first and previous at the last. Adding total
    // keeps the dividend from going negative, since % in C++ takes the sign of the dividend.
    const auto next = current < 0 ? (direction > 0 ? 0 : total - 1) : (current + direction + total) % total;

    if (next < numFactory)
        loadFactoryPreset (next);
    else
        loadUserPreset (user[(size_t) (next - numFactory)]);
}

//==============================================================================
void PresetBar::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (nameButton),
                                [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int itemId)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->handleMenuChoice (itemId);
                                });
}

juce::PopupMenu PresetBar::createMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto& session = audioProcessor.presetSession;

    menu.addSectionHeader ("Factory");
    const auto& presets = dravik::factoryPresets();

    for (int i = 0; i < (int) presets.size(); ++i)
        menu.addItem (firstFactoryItem + i, presets[(size_t) i].name, true,
                      ! session.isUserPreset && session.name == presets[(size_t) i].name);

    // Kept in a member because the item IDs are indexes into this very list; a fresh listing in
    // handleMenuChoice could have shifted by the time the musician picks.
    menuUserPresets = library.list();
    menu.addSectionHeader ("Yours");

    if (menuUserPresets.empty())
        menu.addItem (-1, "(none saved yet)", false);

    for (int i = 0; i < (int) menuUserPresets.size(); ++i)
    {
        const auto& entry = menuUserPresets[(size_t) i];
        menu.addItem (firstUserItem + i,
                      entry.isUsable() ? entry.name : entry.name + " (unusable: " + entry.problem + ")",
                      entry.isUsable(), session.isUserPreset && session.name == entry.name);
    }

    // Looks for the preset in the library as well as at the session's flag, so both actions are
    // disabled once it can no longer be found there.
    const auto onUserPreset = currentUserEntry().has_value();
    menu.addSeparator();
    menu.addItem (saveAsItem, juce::String::fromUTF8 ("Save As\xe2\x80\xa6"));
    menu.addItem (renameItem, juce::String::fromUTF8 ("Rename\xe2\x80\xa6"), onUserPreset);
    menu.addItem (deleteItem, "Delete", onUserPreset);
    return menu;
}

// Tests the actions and the user range before the factory range, whose test accepts any ID from 1
// up. A dismissed menu returns 0 and matches nothing. With 3 user presets, ID 1005 would fall
// through to loadFactoryPreset as index 1004, where the range check turns away an index past the
// end.
void PresetBar::handleMenuChoice (int itemId)
{
    if (itemId == saveAsItem)
        saveAs();
    else if (itemId == renameItem)
        renameCurrent();
    else if (itemId == deleteItem)
        deleteCurrent();
    else if (itemId >= firstUserItem && itemId - firstUserItem < (int) menuUserPresets.size())
        loadUserPreset (menuUserPresets[(size_t) (itemId - firstUserItem)]);
    else if (itemId >= firstFactoryItem)
        loadFactoryPreset (itemId - firstFactoryItem);
}

//==============================================================================
void PresetBar::saveAs()
{
    const auto& session = audioProcessor.presetSession;

    dialogs.askForName ("Save the settings as a preset", session.isUserPreset ? session.name : juce::String(),
                        [safeThis = juce::Component::SafePointer<PresetBar> (this)] (const juce::String& name)
                        {
                            if (safeThis == nullptr || name.trim().isEmpty())
                                return;

                            if (! safeThis->library.find (name))
                            {
                                safeThis->save (name);
                                return;
                            }

                            // The name is captured by value, since this answer comes after the
                            // outer callback and its reference have ended.
                            safeThis->dialogs.confirm ("There is already a preset called \"" + name.trim() +
                                                           "\". Replace it?",
                                                       [safeThis, name] (bool yes)
                                                       {
                                                           if (safeThis != nullptr && yes)
                                                               safeThis->save (name);
                                                       });
                        });
}

// The same captured state goes to the file and becomes the session's comparison state, so a
// successful save clears the edited mark. A failed save leaves the session as it was and is
// reported by showOutcome.
void PresetBar::save (const juce::String& name)
{
    auto state = dravik::PresetState::capture (audioProcessor);
    const auto xml = state.createXml();
    const auto result = library.save (name, *xml);

    if (result.wasOk())
        audioProcessor.presetSession = { name.trim(), state, true, audioProcessor.getLastRestoredPreset().first };

    showOutcome (result);
}

void PresetBar::renameCurrent()
{
    const auto entry = currentUserEntry();

    if (! entry)
        return;

    dialogs.askForName ("Rename the preset \"" + entry->name + "\"", entry->name,
                        [safeThis = juce::Component::SafePointer<PresetBar> (this), entry] (const juce::String& name)
                        {
                            // The comparison is case-sensitive, so changing "lead" to "Lead" still
                            // goes on to the library, while an unchanged name does nothing.
                            if (safeThis == nullptr || name.trim().isEmpty() || name.trim() == entry->name)
                                return;

                            const auto result = safeThis->library.rename (*entry, name);

                            // The comparison state stays as it is, so unsaved edits remain marked
                            // after a rename.
                            if (result.wasOk())
                                safeThis->audioProcessor.presetSession.name = name.trim();

                            safeThis->showOutcome (result);
                        });
}

void PresetBar::deleteCurrent()
{
    const auto entry = currentUserEntry();

    if (! entry)
        return;

    dialogs.confirm ("Delete the preset \"" + entry->name + "\"? Its file is removed for good.",
                     [safeThis = juce::Component::SafePointer<PresetBar> (this), entry] (bool yes)
                     {
                         if (safeThis == nullptr || ! yes)
                             return;

                         const auto result = safeThis->library.remove (*entry);

                         // The settings themselves are not touched; only the session is emptied.
                         // It must keep the current restore count: if that went back to 0 after,
                         // say, 2 restores, refresh would adopt the last one again and could bring
                         // a preset name back.
                         if (result.wasOk())
                             safeThis->audioProcessor.presetSession = {
                                 {}, {}, false, safeThis->audioProcessor.getLastRestoredPreset().first
                             };

                         safeThis->showOutcome (result);
                     });
}

void PresetBar::showOutcome (const juce::Result& result)
{
    if (result.failed())
        dialogs.tell (result.getErrorMessage());

    refresh();
}

std::optional<dravik::PresetLibrary::Entry> PresetBar::currentUserEntry() const
{
    const auto& session = audioProcessor.presetSession;
    return session.isUserPreset ? library.find (session.name) : std::nullopt;
}

//==============================================================================
// The dialogs belong to the bar, so that closing the window closes them with it.
void PresetBar::askForNameWithAlert (const juce::String& title, const juce::String& suggestion,
                                     std::function<void (const juce::String&)> onName)
{
    // One dialog exists at a time: assigning a new one destroys the earlier window.
    dialog = std::make_unique<juce::AlertWindow> (title, "Name:", juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addTextEditor ("name", suggestion);
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto* window = dialog.get();
    // The final false leaves deletion to the unique_ptr; otherwise JUCE would delete the window as
    // well.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [window, onName = std::move (onName)] (int chosen)
                                 {
                                     // The text is a copy, so it outlives this window if onName
                                     // puts up another dialog, as saveAs does to confirm a
                                     // replacement. Cancel gives 0, and onName is not called.
                                     if (chosen == 1)
                                         onName (window->getTextEditorContents ("name"));
                                 }),
                             false);
}

// An answer other than Yes arrives as false, so onAnswer hears of a refusal too, whereas
// askForNameWithAlert stays silent on Cancel.
void PresetBar::confirmWithAlert (const juce::String& question, std::function<void (bool)> onAnswer)
{
    dialog = std::make_unique<juce::AlertWindow> ("Presets", question, juce::MessageBoxIconType::QuestionIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("No", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([onAnswer = std::move (onAnswer)] (int chosen)
                                                                  { onAnswer (chosen == 1); }),
                             false);
}

void PresetBar::tellWithAlert (const juce::String& message)
{
    dialog = std::make_unique<juce::AlertWindow> ("Presets", message, juce::MessageBoxIconType::WarningIcon, this);
    dialog->setLookAndFeel (&getLookAndFeel());
    dialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->enterModalState (true, nullptr, false);
}

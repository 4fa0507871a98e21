// The LV2 window, called as an LV2 host calls it, embedded in a real X window: a knob turned
// writes its port and only then, a port the host moves moves the knob, the meter follows the
// pedal meter port, and the host's window is asked to follow the zoom.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "editor/PresetBar.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2UiInstance.h"
#include "lv2/Lv2UiProbe.h"
#include "plugin/ParameterIds.h"
#include "support/EditorProbe.h"
#include "tools/BareXServer.h"

#include <lv2/atom/forge.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using dravik::Lv2UiInstance;
using dravik::Lv2UiProbe;

/** The host's side: its window, and what the window wrote to its ports and asked of its size. */
struct UiHost
{
    UiHost()
    {
        EXPECT_TRUE (screen.isOpen()) << "the window needs an X display";
        frame.setSize (600, 600);
        frame.addToDesktop (0);
        ui =
            std::make_unique<Lv2UiInstance> (&UiHost::write, this, frame.getWindowHandle(), &resize, nullptr, &mapData);
    }

    ~UiHost() { ui.reset(); }

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
    {
        auto& host = *static_cast<UiHost*> (controller);

        if (protocol == 0 && size == sizeof (float))
            host.written.push_back ({ port, *static_cast<const float*> (buffer) });

        if (protocol == host.settingsUrids.eventTransfer && port == dravik::lv2::events)
            host.messages.emplace_back (static_cast<const char*> (buffer), size);
    }

    LV2_URID map (const char* uri)
    {
        const auto found = urids.find (uri);
        return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
    }

    /** The plug-in tells the window its settings on the notify port. */
    void notify (const dravik::lv2::Lv2Settings& settings)
    {
        std::array<uint8_t, 256> buffer {};
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapData);
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        ASSERT_TRUE (dravik::lv2::forgeSettings (forge, settingsUrids, settings));
        const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
        ui->portEvent (dravik::lv2::notify, (uint32_t) (sizeof (LV2_Atom) + atom->size), settingsUrids.eventTransfer,
                       atom);
    }

    /** The settings in a message the window sent, or nothing for a request or no settings. */
    std::optional<dravik::lv2::Lv2Settings> sentSettings (size_t index)
    {
        return dravik::lv2::readSettings (*reinterpret_cast<const LV2_Atom*> (messages.at (index).data()),
                                          settingsUrids);
    }

    static int hostResize (LV2UI_Feature_Handle handle, int width, int height)
    {
        static_cast<UiHost*> (handle)->sizes.push_back ({ width, height });
        return 0;
    }

    void portEvent (uint32_t port, float value) { ui->portEvent (port, sizeof (float), 0, &value); }

    static uint32_t portOf (const char* id)
    {
        ZelmarAudioProcessor processor;
        const auto& list = processor.getParameters();

        for (int i = 0; i < list.size(); ++i)
            if (dynamic_cast<juce::RangedAudioParameter&> (*list[i]).getParameterID() == id)
                return dravik::lv2::firstParameter + (uint32_t) i;

        throw std::invalid_argument (id);
    }

    ZelmarAudioProcessorEditor& editor() { return Lv2UiProbe::editor (*ui); }

    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                           { return static_cast<UiHost*> (h)->map (uri); } };
    dravik::lv2::Lv2SettingsUrids settingsUrids { mapData };
    std::vector<std::string> messages;
    // A real X window, on a server made fit for a plug-in's window before anything opens one.
    const dravik::BareXServer screen;
    juce::Component frame;
    LV2UI_Resize resize { this, &UiHost::hostResize };
    std::vector<std::pair<uint32_t, float>> written;
    std::vector<std::pair<int, int>> sizes;
    std::unique_ptr<Lv2UiInstance> ui;
};
} // namespace

TEST (Lv2Ui, AKnobWritesItsPortAndAPortMovesItsKnobWithoutAnEcho)
{
    UiHost host;
    auto& output = EditorProbe::as<juce::Slider> (host.editor(), "outputSlider");

    output.setValue (-4.5, juce::sendNotificationSync);
    ASSERT_FALSE (host.written.empty()) << "the knob wrote nothing";
    EXPECT_EQ (host.written.back(), std::make_pair (UiHost::portOf (dravik::ids::output), -4.5f));

    host.written.clear();
    host.portEvent (UiHost::portOf (dravik::ids::output), 7.0f);
    host.portEvent (UiHost::portOf (dravik::ids::mode), 2.0f);
    host.ui->idle();

    EXPECT_EQ (output.getValue(), 7.0);
    EXPECT_EQ (EditorProbe::as<juce::ComboBox> (host.editor(), "modeBox").getSelectedItemIndex(), 2);
    EXPECT_TRUE (host.written.empty()) << "the host's own value was written back to it";

    // What no host sends changes nothing.
    host.portEvent (UiHost::portOf (dravik::ids::output), std::numeric_limits<float>::quiet_NaN());
    host.portEvent (9999, 1.0f);
    host.ui->idle();
    EXPECT_EQ (output.getValue(), 7.0);
}

TEST (Lv2Ui, TheMeterFollowsThePedalMeterPortAndTheHostFollowsTheZoom)
{
    UiHost host;
    host.portEvent (dravik::lv2::pedal, 0.8f);
    EXPECT_EQ (Lv2UiProbe::processor (*host.ui).effectivePosition.load(), 0.8f);

    ASSERT_FALSE (host.sizes.empty());
    EXPECT_EQ (host.sizes.back(), std::make_pair (560, 560));

    host.editor().setZoom (150);
    EXPECT_EQ (host.sizes.back(), std::make_pair (840, 840));
}

// The MIDI pedal's controller, Learn and the zoom belong to the plug-in: the window asks for them
// when it opens, shows what the plug-in tells it, and tells the plug-in what the musician changes.
TEST (Lv2Ui, TheMidiPedalAndTheZoomGoBetweenTheWindowAndThePlugin)
{
    UiHost host;
    host.ui->idle();
    ASSERT_EQ (host.messages.size(), 1u);
    EXPECT_TRUE (
        dravik::lv2::isRequest (*reinterpret_cast<const LV2_Atom*> (host.messages[0].data()), host.settingsUrids));

    dravik::lv2::Lv2Settings fromPlugin;
    fromPlugin.pedalController = 4;
    fromPlugin.learning = false;
    fromPlugin.windowZoom = 150;
    host.notify (fromPlugin);
    host.ui->idle();

    EXPECT_EQ (host.editor().getWidth(), 840);
    EXPECT_EQ (host.sizes.back(), std::make_pair (840, 840));
    EditorProbe::tick (host.editor());
    EXPECT_EQ (EditorProbe::as<juce::ComboBox> (host.editor(), "midiPedalBox").getText(), "CC 4 Foot Pedal (coarse)");
    EXPECT_EQ (host.messages.size(), 1u) << "what the plug-in told was sent back to it";

    auto& learn = EditorProbe::as<juce::TextButton> (host.editor(), "learnButton");
    learn.setToggleState (true, juce::sendNotificationSync);
    learn.onClick();
    host.ui->idle();

    ASSERT_EQ (host.messages.size(), 2u);
    const auto sent = host.sentSettings (1);
    ASSERT_TRUE (sent.has_value());
    EXPECT_EQ (sent->learning, true);
    EXPECT_EQ (sent->pedalController, 4);
    EXPECT_EQ (sent->windowZoom, 150);
    // The memory the plug-in told the window is the window's; what the window remembers next
    // goes back to the plug-in.
    auto& tree = Lv2UiProbe::processor (*host.ui).parameters.state;
    EXPECT_FALSE (tree.hasProperty ("m2_out"));
    dravik::lv2::Lv2Settings remembered;
    dravik::lv2::Lv2Settings::Memory memory;
    memory.fill (std::numeric_limits<float>::quiet_NaN());
    memory[11] = -3.0f; // Seattle's output
    remembered.memory = memory;
    host.notify (remembered);
    EXPECT_EQ ((double) tree["m2_out"], -3.0);

    tree.setProperty ("m1_plow", 0.25, nullptr);
    host.ui->idle();
    ASSERT_TRUE (host.sentSettings (host.messages.size() - 1).has_value());
    const auto memorySent = host.sentSettings (host.messages.size() - 1)->memory;
    ASSERT_TRUE (memorySent.has_value());
    EXPECT_EQ ((*memorySent)[4], 0.25f);
    EXPECT_EQ ((*memorySent)[11], -3.0f);

    // The footswitch and the lamp: what the plug-in tells shows in the window, and is not sent back.
    dravik::lv2::Lv2Settings switched;
    switched.switchController = 80;
    switched.engaged = false;
    const auto sentBeforeSwitch = host.messages.size();
    host.notify (switched);
    host.ui->idle();
    EXPECT_EQ (Lv2UiProbe::processor (*host.ui).getFootswitch().getController(), 80);
    EXPECT_FALSE (Lv2UiProbe::processor (*host.ui).isEngaged());
    EXPECT_EQ (host.messages.size(), sentBeforeSwitch);

    // A preset the host restored into the plug-in shows in the preset bar, and is not sent back.
    const auto sentBefore = host.messages.size();
    dravik::lv2::Lv2Settings restored;
    restored.preset = dravik::lv2::Lv2Settings::presetName ("Quiet Room", 10);
    host.notify (restored);
    host.ui->idle();
    auto& bar = EditorProbe::as<PresetBar> (host.editor(), "presetBar");
    bar.refresh();
    EXPECT_EQ (bar.getShownName(), "Quiet Room");
    EXPECT_EQ (host.messages.size(), sentBefore);

    // A name that is not text leaves the shown name alone: a lead byte followed by bytes that do
    // not continue it once made the text drawing run past the end of the name.
    for (const std::string name : { "Fuzz\xe1\x81\xc0-A", "\xf1\x81\x81\xc0-AB", "Tab\tName", "Next\xc2\x85Line" })
    {
        dravik::lv2::Lv2Settings odd;
        odd.preset = dravik::lv2::Lv2Settings::presetName (name.data(), name.size());
        host.notify (odd);
        host.ui->idle();
        bar.refresh();
        EXPECT_EQ (bar.getShownName(), "Quiet Room") << ::testing::PrintToString (name);
    }
}

// A factory preset chosen in the window reaches the host as its ports' values: every parameter
// the preset moves is written to its port, with the value the preset gives it.
TEST (Lv2Ui, APresetChosenInTheWindowReachesTheHostAsPortValues)
{
    UiHost host;
    auto& processor = Lv2UiProbe::processor (*host.ui);
    EditorProbe::as<PresetBar> (host.editor(), "presetBar").loadFactoryPreset (11); // Glow Lead

    ASSERT_FALSE (host.written.empty());
    std::map<uint32_t, float> ports;
    for (const auto& [port, value] : host.written)
        ports[port] = value;

    int moved = 0;
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*parameters[i]);
        const auto value = processor.parameters.getRawParameterValue (parameter.getParameterID())->load();
        const auto port = dravik::lv2::firstParameter + (uint32_t) i;

        if (! juce::exactlyEqual (parameter.getValue(), parameter.getDefaultValue()))
        {
            ++moved;
            ASSERT_EQ (ports.count (port), 1u) << parameter.getParameterID() << " never reached its port";
        }

        if (ports.count (port) > 0)
        {
            EXPECT_EQ (ports[port], value) << parameter.getParameterID();
        }
    }

    EXPECT_GT (moved, 0) << "the preset moved nothing";

    // The plug-in hears which preset plays, and tells the window opened next.
    host.ui->idle();
    host.ui->idle();
    ASSERT_FALSE (host.messages.empty());
    const auto sent = host.sentSettings (host.messages.size() - 1);
    ASSERT_TRUE (sent.has_value() && sent->preset.has_value());
    EXPECT_EQ (juce::String::fromUTF8 (sent->preset->data()), "Glow Lead");
}

// Learn armed in the window ends when the window closes: otherwise the next controller the
// musician moves, with no window to show it, would become the pedal or the switch.
TEST (Lv2Ui, ClosingTheWindowEndsALearnItArmed)
{
    struct Case
    {
        const char* name;
        bool pedal; // the pedal's Learn, or the switch's
    };

    for (const auto& c : { Case { "the pedal's Learn", true }, Case { "the switch's Learn", false } })
    {
        UiHost host;
        host.ui->idle();

        dravik::lv2::Lv2Settings armed;
        (c.pedal ? armed.learning : armed.switchLearning) = true;
        host.notify (armed);
        host.ui->idle();
        const auto sentBefore = host.messages.size();

        host.ui.reset();

        ASSERT_GT (host.messages.size(), sentBefore) << c.name << ": nothing sent as the window closed";
        const auto sent = host.sentSettings (host.messages.size() - 1);
        ASSERT_TRUE (sent.has_value()) << c.name;
        EXPECT_EQ (sent->learning, false) << c.name;
        EXPECT_EQ (sent->switchLearning, false) << c.name;
    }
}

// A host (or a checker) that gives the window exactly the features its description requires, its
// parent and idle calls, gets the window, through the binary's own entry points; without a
// parent it gets a clear refusal.
TEST (Lv2Ui, TheWindowStartsWithExactlyTheFeaturesItRequires)
{
    UiHost host; // the display and a frame to embed in
    void* binary =
        dlopen ((juce::String (DRAVIK_LV2_BUNDLE_PATH) + "/dravik-orrel-ui.so").toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (binary, nullptr) << dlerror();
    const auto entry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (binary, "lv2ui_descriptor"));
    ASSERT_NE (entry, nullptr);
    const auto* descriptor = entry (0);
    ASSERT_NE (descriptor, nullptr);

    LV2_Feature parent { LV2_UI__parent, host.frame.getWindowHandle() };
    LV2_Feature idle { LV2_UI__idleInterface, nullptr };

    struct Case
    {
        const char* name;
        bool withParent;
    };

    for (const auto& c : { Case { "its parent and idle calls alone", true }, Case { "no parent", false } })
    {
        const LV2_Feature* features[] = { c.withParent ? &parent : &idle, c.withParent ? &idle : nullptr, nullptr };
        LV2UI_Widget widget = nullptr;
        auto* handle = descriptor->instantiate (descriptor, dravik::lv2::pluginUri, DRAVIK_LV2_BUNDLE_PATH,
                                                &UiHost::write, &host, &widget, features);

        if (! c.withParent)
        {
            EXPECT_EQ (handle, nullptr) << c.name;
            continue;
        }

        ASSERT_NE (handle, nullptr) << c.name;
        EXPECT_NE (widget, nullptr) << c.name;
        const auto* idling =
            static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        ASSERT_NE (idling, nullptr);
        EXPECT_EQ (idling->idle (handle), 0) << c.name;
        descriptor->cleanup (handle);
    }

    dlclose (binary);
}

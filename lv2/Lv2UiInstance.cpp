#include "lv2/Lv2UiInstance.h"

#include "editor/ZelmarAudioProcessorEditor.h"
#include "lv2/Lv2PortValues.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2VoicingMemory.h"
#include "plugin/SavedStateText.h"

#include <cstring>

namespace juce::detail
{
// JUCE's own way to hand the events waiting on Linux to their components, as its plug-in
// wrappers do from a host's idle call.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace dravik
{
namespace
{
    // The float protocol: a control port's value, as the host writes it.
    constexpr uint32_t floatProtocol = 0;
} // namespace

Lv2UiInstance::Lv2UiInstance (LV2UI_Write_Function writeFunction, LV2UI_Controller hostController, void* parentWindow,
                              const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature, LV2_URID_Map* map)
    : juce (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
    , write (writeFunction)
    , controller (hostController)
    , resize (resizeFeature)
    , touch (touchFeature)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (map != nullptr)
    {
        settingsUrids = std::make_unique<lv2::Lv2SettingsUrids> (*map);
        lv2_atom_forge_init (&forge, map);
    }

    parameters = processor.getParameters();
    for (auto* parameter : parameters)
        parameter->addListener (this);

    editor.reset (processor.createEditorIfNeeded());
    window.setOpaque (true);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    editor->addComponentListener (this);

    window.addToDesktop (0, parentWindow);
    window.setVisible (true);
    askHostForSize();
}

Lv2UiInstance::~Lv2UiInstance()
{
    endLearning();

    for (auto* parameter : parameters)
        parameter->removeListener (this);

    editor->removeComponentListener (this);
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

// A Learn armed in the window ends with the window: with no window to show what it learnt, the
// next controller the musician moves would become the pedal or the switch unseen.
void Lv2UiInstance::endLearning()
{
    auto& midiPedal = processor.getMidiPedal();
    auto& footswitch = processor.getFootswitch();

    if (settingsUrids == nullptr || ! (midiPedal.isLearning() || footswitch.isLearning()))
        return;

    midiPedal.setLearning (false);
    footswitch.setLearning (false);
    sendToPlugin (false);
}

void Lv2UiInstance::portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (port == lv2::notify && settingsUrids != nullptr && format == settingsUrids->eventTransfer &&
        buffer != nullptr && size >= sizeof (LV2_Atom))
    {
        const auto& atom = *static_cast<const LV2_Atom*> (buffer);

        if (sizeof (LV2_Atom) + atom.size <= size)
            if (const auto settings = lv2::readSettings (atom, *settingsUrids))
                takeSettings (*settings);

        return;
    }

    if (format != floatProtocol || size != sizeof (float) || buffer == nullptr)
        return;

    const float value = *static_cast<const float*> (buffer);

    if (! std::isfinite (value))
        return;

    if (port == lv2::pedal)
    {
        processor.effectivePosition.store (juce::jlimit (0.0f, 1.0f, value));
        return;
    }

    if (port < lv2::firstParameter || port - lv2::firstParameter >= (uint32_t) parameters.size())
        return;

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) (port - lv2::firstParameter)]);
    const auto normalised = lv2::normalisedFromPort (*parameter, value);

    // The host's own value is not written back to it.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    parameter->setValueNotifyingHost (normalised);
}

void Lv2UiInstance::idle()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }

    // The plug-in holds the MIDI pedal's controller and the zoom: the window asks for them once,
    // then tells the plug-in whatever the musician changes in it.
    if (settingsUrids == nullptr)
        return;

    if (! askedForSettings)
    {
        askedForSettings = true;
        sendToPlugin (true);
    }
    else if (windowSettings() != lastSent)
    {
        sendToPlugin (false);
    }
}

lv2::Lv2Settings Lv2UiInstance::windowSettings()
{
    lv2::Lv2Settings settings;
    auto& midiPedal = processor.getMidiPedal();
    settings.pedalController = midiPedal.getController();
    settings.learning = midiPedal.isLearning();
    settings.switchController = processor.getFootswitch().getController();
    settings.switchLearning = processor.getFootswitch().isLearning();

    if (const auto zoom = processor.getWindowZoom(); zoom != 0)
        settings.windowZoom = zoom;

    settings.memory = lv2::Lv2VoicingMemory::read (processor);

    const auto& preset = processor.presetSession.name;
    settings.preset = lv2::Lv2Settings::presetName (preset.toRawUTF8(), preset.getNumBytesAsUTF8());
    return settings;
}

juce::String Lv2UiInstance::presetNameIn (const lv2::Lv2Settings& settings)
{
    if (! settings.preset)
        return {};

    // The framework's own check passes a lead byte followed by bytes that do not continue it,
    // and its text drawing then walks past the end of such a name.
    const auto* bytes = settings.preset->data();
    const auto length = (int) strnlen (bytes, settings.preset->size());

    if (! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (bytes), length))
        return {};

    const auto name = juce::String::fromUTF8 (bytes, length);

    for (const auto c : name)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return {};

    return name;
}

// What the plug-in reports becomes the window's, and is not sent back.
void Lv2UiInstance::takeSettings (const lv2::Lv2Settings& settings)
{
    auto& midiPedal = processor.getMidiPedal();

    if (settings.pedalController)
        midiPedal.setController (*settings.pedalController);

    if (settings.learning)
        midiPedal.setLearning (*settings.learning);

    if (settings.switchController)
        processor.getFootswitch().setController (*settings.switchController);

    if (settings.switchLearning)
        processor.getFootswitch().setLearning (*settings.switchLearning);

    if (settings.engaged)
        processor.engaged.store (*settings.engaged);

    if (settings.memory)
        lv2::Lv2VoicingMemory::write (processor, *settings.memory);

    if (settings.windowZoom && *settings.windowZoom != processor.getWindowZoom())
        dynamic_cast<ZelmarAudioProcessorEditor&> (*editor).setZoom (*settings.windowZoom);

    // The preset bar shows a preset the plug-in names as one the host restored; the window's own
    // preset comes back unchanged and stays as it is. A name that is not UTF-8, or that holds
    // control characters (C0, DEL or C1, which no font shows), names nothing.
    if (const auto name = presetNameIn (settings); name.isNotEmpty() && name != processor.presetSession.name)
    {
        processor.notePresetRestoredElsewhere (name);
        processor.presetSession.name = name;
    }

    lastSent = windowSettings();
}

void Lv2UiInstance::sendToPlugin (bool request)
{
    lv2_atom_forge_set_buffer (&forge, message.data(), message.size());
    const auto settings = windowSettings();

    if (! (request ? lv2::forgeRequest (forge, *settingsUrids) : lv2::forgeSettings (forge, *settingsUrids, settings)))
        return;

    const auto* atom = reinterpret_cast<const LV2_Atom*> (message.data());
    write (controller, lv2::events, (uint32_t) (sizeof (LV2_Atom) + atom->size), settingsUrids->eventTransfer, atom);

    if (! request)
        lastSent = settings;
}

// The window keeps the size of its zoom: a host that resizes it is asked back to that size.
int Lv2UiInstance::resizeTo (int, int)
{
    askHostForSize();
    return 0;
}

void Lv2UiInstance::askHostForSize()
{
    if (resize != nullptr && resize->ui_resize != nullptr)
        resize->ui_resize (resize->handle, window.getWidth(), window.getHeight());
}

void Lv2UiInstance::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized)
        return;

    window.setSize (editor->getWidth(), editor->getHeight());
    askHostForSize();
}

void Lv2UiInstance::parameterValueChanged (int parameterIndex, float newValue)
{
    if (applyingHostValue || parameterIndex < 0 || parameterIndex >= parameters.size())
        return;

    // The value in the port's units, from the change itself: the state's own copy of it may not
    // have heard of the change yet.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[parameterIndex]);
    const float value = parameter->convertFrom0to1 (newValue);
    write (controller, lv2::firstParameter + (uint32_t) parameterIndex, sizeof (float), floatProtocol, &value);
}

void Lv2UiInstance::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (touch != nullptr && touch->touch != nullptr && parameterIndex >= 0)
        touch->touch (touch->handle, lv2::firstParameter + (uint32_t) parameterIndex, gestureIsStarting);
}
} // namespace dravik

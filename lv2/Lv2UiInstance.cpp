#include "lv2/Lv2UiInstance.h"

#include "lv2/Lv2Ports.h"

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
                              const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature)
    : juce (std::make_unique<juce::ScopedJuceInitialiser_GUI>())
    , write (writeFunction)
    , controller (hostController)
    , resize (resizeFeature)
    , touch (touchFeature)
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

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
    for (auto* parameter : parameters)
        parameter->removeListener (this);

    editor->removeComponentListener (this);
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void Lv2UiInstance::portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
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
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, value));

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

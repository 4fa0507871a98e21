#pragma once

#include "lv2/Lv2Settings.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <lv2/ui/ui.h>

#include <array>
#include <memory>

namespace dravik
{
/** The plug-in's window as an LV2 UI, in a binary of its own beside the DSP binary: the same
    editor, shown on a processor of the window's own that never plays, kept in step with the
    plug-in through its control ports. A knob turned writes its port (the host hears it and can
    record it); a port the host moves moves the knob; the meter follows the pedal meter port;
    a preset loaded in the window reaches the host as its ports' values. The host's window
    follows the window's zoom.
*/
class Lv2UiInstance : private juce::ComponentListener, private juce::AudioProcessorParameter::Listener
{
public:
    /** Without a URID map (a host that offers none) the window shows the MIDI pedal's controller
        and the zoom as its own, without telling the plug-in. */
    Lv2UiInstance (LV2UI_Write_Function write, LV2UI_Controller controller, void* parentWindow,
                   const LV2UI_Resize* resize, const LV2UI_Touch* touch, LV2_URID_Map* map);
    ~Lv2UiInstance() override;

    /** The window's X11 window, for the host to embed. */
    void* getNativeWindow() const { return window.getWindowHandle(); }

    /** A port's new value from the host. */
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer);

    /** The host's idle call: the window's timers, repaints and input. */
    void idle();

    /** The host's resize of the window. */
    int resizeTo (int width, int height);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void askHostForSize();
    lv2::Lv2Settings windowSettings();
    void takeSettings (const lv2::Lv2Settings& settings);
    static juce::String presetNameIn (const lv2::Lv2Settings& settings);
    void endLearning();
    void sendToPlugin (bool request);

    /** The component embedded in the host's window, holding the editor. */
    struct EmbeddedWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;

    ZelmarAudioProcessor processor;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Declared after the editor, so the window leaves the desktop before the editor goes, and
    // both before the framework shuts down.
    EmbeddedWindow window;
    bool applyingHostValue = false;

    std::unique_ptr<lv2::Lv2SettingsUrids> settingsUrids;
    LV2_Atom_Forge forge {};
    std::array<uint8_t, 512> message {};
    lv2::Lv2Settings lastSent;
    bool askedForSettings = false;

    friend struct Lv2UiProbe;

    JUCE_DECLARE_NON_COPYABLE (Lv2UiInstance)
};
} // namespace dravik

#pragma once

#include "plugin/ZelmarAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace dravik
{
/** The plug-in's window embedded in a CLAP host's X11 window: the same editor on the instance's
    own processor. Its size follows the window's own zoom (its menu, or the project's) times the
    host's scale, and the host is asked for each new size; the host cannot resize it otherwise. Main thread,
    with the host running the framework's message loop (ClapMessageLoop).
*/
class ClapWindow : private juce::ComponentListener
{
public:
    /** `askForSize` asks the host's window for a size, in pixels. */
    ClapWindow (ZelmarAudioProcessor& processor, std::function<void (int width, int height)> askForSize);
    ~ClapWindow() override;

    /** Embeds the window in the host's X11 window. */
    bool setParent (unsigned long x11Window);
    void setVisible (bool shouldBeVisible);

    /** The host's scale (1 for 100 %), which multiplies with the zoom, as in the VST3. */
    bool setScale (double scale);

    int getWidth() const noexcept { return window.getWidth(); }
    int getHeight() const noexcept { return window.getHeight(); }

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fitToEditor();

    /** The component embedded in the host's window, holding the editor. */
    struct EmbeddedWindow : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    };

    ZelmarAudioProcessor& processor;
    std::function<void (int, int)> askForSize;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Declared after the editor, so the window leaves the desktop before the editor goes.
    EmbeddedWindow window;

    JUCE_DECLARE_NON_COPYABLE (ClapWindow)
};
} // namespace dravik

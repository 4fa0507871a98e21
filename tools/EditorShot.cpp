#include "tools/BareXServer.h"
#include "tools/BundleHost.h"

#include <iostream>

namespace
{
// Long enough for the window to map, for the plug-in's first paint and for its pedal-meter
// timer (33 ms) to have run many times. SHOT_SETTLE_MS lengthens it, for measuring what
// the open window costs while nothing moves.
int settleMs()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("SHOT_SETTLE_MS", {}).getIntValue();
    return fromEnvironment > 0 ? fromEnvironment : 1500;
}

// After closing the window, the time the plug-in gets to handle the messages that closing
// leaves behind before the host lets it go.
constexpr int closeMs = 300;

/** Waits while the message loop runs the plug-in's window, then reads the window's screen
    area back from the X server, writes it as a PNG, closes the window and ends the loop. */
class ScreenShot : private juce::Timer
{
public:
    ScreenShot (const dravik::BareXServer& s, std::unique_ptr<juce::AudioProcessorEditor> w, juce::File out)
        : screen (s)
        , window (std::move (w))
        , output (std::move (out))
    {
        startTimer (settleMs());
    }

    bool succeeded() const noexcept { return written; }

private:
    void timerCallback() override
    {
        if (window != nullptr)
        {
            written = writeWindow();
            window.reset();
            startTimer (closeMs);
            return;
        }

        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    bool writeWindow() const
    {
        const auto area = window->getScreenBounds();
        const auto pixels = screen.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());

        if (pixels.empty())
        {
            std::cerr << "could not read the screen area " << area.toString() << std::endl;
            return false;
        }

        std::cout << "editor window " << area.getWidth() << " x " << area.getHeight() << std::endl;
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * area.getWidth() + x)]));

        output.deleteFile();
        juce::FileOutputStream stream (output);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    const dravik::BareXServer& screen;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    const juce::File output;
    bool written = false;
};
} // namespace

// Opens the built plug-in's editor in a desktop window, as a DAW does, and writes what the
// screen shows of it to a PNG. Needs an X display; scripts/screenshot.sh provides one.
int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: dravik-editor-shot <path to .vst3 bundle> <output.png>" << std::endl;
        return 2;
    }

    const dravik::BareXServer screen;

    if (! screen.isOpen())
    {
        std::cerr << "no X display: set DISPLAY or use scripts/screenshot.sh" << std::endl;
        return 1;
    }

    screen.parkPointer();

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto here = juce::File::getCurrentWorkingDirectory();
    auto loaded = dravik::BundleHost::load (here.getChildFile (argv[1]));

    if (loaded.instance == nullptr)
    {
        std::cerr << loaded.error << std::endl;
        return 1;
    }

    std::unique_ptr<juce::AudioProcessorEditor> window (loaded.instance->createEditorIfNeeded());

    if (window == nullptr)
    {
        std::cerr << "the plug-in opened no editor" << std::endl;
        return 1;
    }

    // SHOT_HOST_SCALE sends a scale to the plug-in's view, as a host with a HiDPI setting does.
    if (const auto hostScale = juce::SystemStats::getEnvironmentVariable ("SHOT_HOST_SCALE", {});
        hostScale.isNotEmpty())
        window->setScaleFactor (hostScale.getFloatValue());

    // No window manager places or decorates it: it appears where it is put, as it is.
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);

    const ScreenShot shot (screen, std::move (window), here.getChildFile (argv[2]));
    juce::MessageManager::getInstance()->runDispatchLoop();
    return shot.succeeded() ? 0 : 1;
}

#include "tools/BareXServer.h"
#include "tools/BundleHost.h"

#include <algorithm>
#include <iostream>
#include <unordered_map>

namespace
{
// The window counts as drawn once a drawing covers its area (an X window nobody has painted
// yet shows one colour, but for the odd stray pixel: here at least 1 % of it must differ from
// its commonest colour) and the area has stayed the same for a while: longer than the
// plug-in's meter timer (33 ms) takes to show the pedal, so the grab is of a settled window.
// A plug-in may draw from a thread of its own, late and after a still, blank window: only a
// window that shows a drawing counts.
constexpr int pollMs = 20;
constexpr int steadyMs = 150;
// A window that is still not drawn after this long is a failure, not a slow machine.
constexpr double drawDeadlineMs = 30000.0;

// SHOT_SETTLE_MS keeps the window open at least that long once drawn, for measuring what the
// open window costs while nothing moves.
int minimumOpenMs()
{
    return juce::jmax (0, juce::SystemStats::getEnvironmentVariable ("SHOT_SETTLE_MS", {}).getIntValue());
}

// After closing the window, the time the plug-in gets to handle the messages that closing
// leaves behind before the host lets it go.
constexpr int closeMs = 300;

/** Runs the plug-in's window in the message loop until the X server shows it drawn, then
    writes what the screen shows of it as a PNG, closes the window and ends the loop. */
class ScreenShot : private juce::Timer
{
public:
    ScreenShot (const dravik::BareXServer& s, std::unique_ptr<juce::AudioProcessorEditor> w, juce::File out)
        : screen (s)
        , window (std::move (w))
        , output (std::move (out))
    {
        startTimer (pollMs);
    }

    bool succeeded() const noexcept { return written; }

private:
    void timerCallback() override
    {
        if (window == nullptr)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto area = window->getScreenBounds();
        auto pixels = screen.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());

        if (! showsADrawing (pixels) || pixels != lastGrab)
            unchangedSince = now;

        lastGrab = std::move (pixels);
        const bool drawn = now - unchangedSince >= steadyMs;

        if (drawn && now - opened >= minimumOpenMs())
            close (writeWindow (area));
        else if (! drawn && now - opened >= drawDeadlineMs)
        {
            std::cerr << "the window was not drawn within " << drawDeadlineMs / 1000.0 << " s" << std::endl;
            close (false);
        }
    }

    static bool showsADrawing (const std::vector<std::uint32_t>& pixels)
    {
        std::unordered_map<std::uint32_t, size_t> counts;
        size_t commonest = 0;

        for (const auto p : pixels)
            commonest = std::max (commonest, ++counts[p]);

        return ! pixels.empty() && (pixels.size() - commonest) * 100 >= pixels.size();
    }

    void close (bool wasWritten)
    {
        written = wasWritten;
        window.reset();
        startTimer (closeMs);
    }

    bool writeWindow (juce::Rectangle<int> area) const
    {
        std::cout << "editor window " << area.getWidth() << " x " << area.getHeight() << ", drawn after "
                  << juce::roundToInt (unchangedSince - opened) << " ms" << std::endl;
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (lastGrab[(size_t) (y * area.getWidth() + x)]));

        output.deleteFile();
        juce::FileOutputStream stream (output);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    const dravik::BareXServer& screen;
    std::unique_ptr<juce::AudioProcessorEditor> window;
    const juce::File output;
    const double opened = juce::Time::getMillisecondCounterHiRes();
    double unchangedSince = opened;
    std::vector<std::uint32_t> lastGrab;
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

    // No window manager places or decorates it: it appears where it is put, as it is.
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);

    const ScreenShot shot (screen, std::move (window), here.getChildFile (argv[2]));
    juce::MessageManager::getInstance()->runDispatchLoop();
    return shot.succeeded() ? 0 : 1;
}

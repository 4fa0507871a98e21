#include "tools/BareXServer.h"
#include "tools/BundleHost.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace
{
// SHOT_SETTLE_MS holds the window open that long, untouched, before the shot: for measuring
// what the open window costs while nothing moves.
int measuringMs()
{
    return juce::SystemStats::getEnvironmentVariable ("SHOT_SETTLE_MS", {}).getIntValue();
}

// Otherwise the shot waits until the window is drawn: its picture has more than one colour
// and stays the same between two looks (nothing plays, so a drawn window is still). The
// first look comes after the pedal meter's timer (33 ms) has run a few times.
constexpr int firstLookMs = 300;
constexpr int lookIntervalMs = 150;
constexpr int drawingDeadlineMs = 20000;

int settleMs()
{
    return measuringMs() > 0 ? measuringMs() : firstLookMs;
}

// After closing the window, the time the plug-in gets to handle the messages that closing
// leaves behind before the host lets it go.
constexpr int closeMs = 300;

// SHOT_ZOOM_FROM_MENU=1 has the shot choose the largest zoom, 200 %, from the window's own
// right-click menu first, with the mouse through the X server as a player would, and then
// right-click once more to show the menu at the new zoom. The log names each menu's place and
// size and the host window's new size.
bool zoomsFromMenu()
{
    return juce::SystemStats::getEnvironmentVariable ("SHOT_ZOOM_FROM_MENU", {}) == "1";
}

constexpr int largestZoomSide = 1120;

// How long the menu and the host's resize may take on a busy machine before the shot fails.
constexpr int menuDeadlineMs = 20000;
constexpr int pollMs = 50;

// How long a right-click may go unanswered before the shot clicks again.
constexpr int reclickMs = 3000;

// The time between the pointer's passes over the window before it settles.
constexpr int passIntervalMs = 300;

// How long a click holds its button down.
constexpr int holdMs = 80;

// How long the pointer rests on a menu row before clicking it, as a hand does.
constexpr int restMs = 400;

/** Waits while the message loop runs the plug-in's window, optionally zooms it from its
    menu, then reads the window's screen area back from the X server, writes it as a PNG,
    closes the window and ends the loop. */
class ScreenShot : private juce::Timer
{
public:
    ScreenShot (const dravik::BareXServer& s, std::unique_ptr<juce::AudioProcessorEditor> w, juce::File out)
        : screen (s)
        , window (std::move (w))
        , output (std::move (out))
    {
        passOverWindow (zoomsFromMenu() ? Step::openMenu : Step::shoot);
    }

    bool succeeded() const noexcept { return written; }

private:
    // The menu is opened twice: at 100 % to choose 200 %, then, once the zoomed window is
    // shot, at 200 % to see it zoomed, where choosing 200 % once more closes it unchanged.
    enum class Step
    {
        passPointer,
        awaitDrawing,
        openMenu,
        pointAtZoom,
        chooseZoom,
        awaitResize,
        pointAtZoomedZoom,
        chooseZoomedZoom,
        releaseButton,
        shoot,
        close,
    };

    void timerCallback() override
    {
        switch (step)
        {
        case Step::passPointer:
            return passPointer();
        case Step::awaitDrawing:
            return awaitDrawing();
        case Step::openMenu:
            return openMenuOnTitle (Step::pointAtZoom);
        case Step::pointAtZoom:
            return pointAtLargestZoom ("zoom menu", Step::chooseZoom);
        case Step::chooseZoom:
            return chooseZoom (Step::awaitResize, pollMs);
        case Step::awaitResize:
            return awaitResize();
        case Step::pointAtZoomedZoom:
            return pointAtLargestZoom ("zoomed zoom menu", Step::chooseZoomedZoom);
        case Step::chooseZoomedZoom:
            return chooseZoom (Step::close, closeMs);
        case Step::releaseButton:
            screen.setButton (heldButton, false);
            step = afterRelease;
            return startTimer (waitAfterRelease);
        case Step::shoot:
            written = writeWindow();

            if (zoomsFromMenu())
                return openMenuOnTitle (Step::pointAtZoomedZoom);

            return closeWindow();
        case Step::close:
            if (window != nullptr)
                return closeWindow();

            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
    }

    // Right-clicks the title band's middle, where only the window's background answers.
    void openMenuOnTitle (Step next)
    {
        windowsBeforeMenu = screen.topLevelWindows();
        deadline = juce::Time::getMillisecondCounter() + (juce::uint32) menuDeadlineMs;
        rightClickTitle (next);
    }

    void rightClickTitle (Step next)
    {
        const auto area = window->getScreenBounds();
        lastRightClick = juce::Time::getMillisecondCounter();
        click ({ area.getCentreX(), area.getY() + area.getHeight() / 56 }, 3, next, pollMs);
    }

    // Presses a button at a place and releases it a moment later, as a hand clicks, then
    // waits before the next step.
    void click (juce::Point<int> at, unsigned int button, Step next, int waitMs)
    {
        if (! screen.movePointer (at.x, at.y) || ! screen.setButton (button, true))
            return fail ("the X server cannot click (no XTEST)");

        heldButton = button;
        afterRelease = next;
        waitAfterRelease = waitMs;
        step = Step::releaseButton;
        startTimer (holdMs);
    }

    std::optional<dravik::BareXServer::Area> findMenu() const
    {
        for (const auto& shown : screen.topLevelWindows())
        {
            const auto isNew = std::none_of (windowsBeforeMenu.begin(), windowsBeforeMenu.end(),
                                             [&] (const auto& before) { return before.window == shown.window; });

            if (isNew && shown.width > 1 && shown.height > 1)
                return shown;
        }

        return std::nullopt;
    }

    // The zooms run down the menu from 100 to 200 % under its header, so 200 % is the bottom
    // row, which is taller than a seventh of the menu wherever the borders fall. The menu
    // highlights the row under the pointer on its own timer, and a click takes the
    // highlighted row, so the pointer rests there first.
    void pointAtLargestZoom (const char* what, Step next)
    {
        const auto menu = findMenu();
        const auto now = juce::Time::getMillisecondCounter();

        if (! menu)
        {
            // A busy host may still be embedding the plug-in's window when the first click
            // comes; a player whose click went unanswered clicks again.
            if (now > deadline)
                fail (juce::String ("no ") + what + " appeared");
            else if (now > lastRightClick + (juce::uint32) reclickMs)
                rightClickTitle (step);

            return;
        }

        std::cout << what << " " << menu->width << " x " << menu->height << " at " << menu->x << ", " << menu->y
                  << std::endl;
        const auto row = menu->height / 7;
        zoomItem = { menu->x + menu->width / 2, menu->y + menu->height - row / 2 - 2 };
        screen.movePointer (zoomItem.x, zoomItem.y);
        step = next;
        startTimer (restMs);
    }

    void chooseZoom (Step next, int waitMs)
    {
        deadline = juce::Time::getMillisecondCounter() + (juce::uint32) menuDeadlineMs;
        click (zoomItem, 1, next, waitMs);
    }

    void awaitResize()
    {
        if (window->getWidth() == largestZoomSide && window->getHeight() == largestZoomSide)
        {
            std::cout << "host window resized to " << largestZoomSide << " x " << largestZoomSide << std::endl;
            passOverWindow (Step::shoot);
        }
        else if (juce::Time::getMillisecondCounter() > deadline)
        {
            fail ("the host's window stayed " + window->getBounds().toString());
        }
    }

    // The pointer passes over the window and away a few times, as a hand on the way to the
    // window does, before the window settles. Hosts and plug-ins that read their X events
    // only when new ones arrive may hold an expose or a resize of their embedded windows
    // until then; what a musician sees once the mouse has come near the window is shot.
    void passOverWindow (Step next)
    {
        afterPassing = next;
        passesLeft = 3;
        step = Step::passPointer;
        startTimer (passIntervalMs);
    }

    void passPointer()
    {
        if (passesLeft-- > 0)
        {
            const auto centre = window->getScreenBounds().getCentre();
            screen.movePointer (centre.x, centre.y);
            screen.parkPointer();
            return;
        }

        step = measuringMs() > 0 ? afterPassing : Step::awaitDrawing;
        lastLook.clear();
        deadline = juce::Time::getMillisecondCounter() + (juce::uint32) drawingDeadlineMs;
        startTimer (settleMs());
    }

    void awaitDrawing()
    {
        const auto area = window->getScreenBounds();
        auto look = screen.grab (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const auto drawn = ! look.empty() &&
                           std::any_of (look.begin(), look.end(), [&] (auto pixel) { return pixel != look.front(); });

        if (drawn && look == lastLook)
        {
            step = afterPassing;
            return startTimer (1);
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            return fail ("the window was not drawn, or did not settle, within 20 s");

        lastLook = std::move (look);
        startTimer (lookIntervalMs);
    }

    void closeWindow()
    {
        window.reset();
        step = Step::close;
        startTimer (closeMs);
    }

    void fail (const juce::String& why)
    {
        std::cerr << why << std::endl;
        written = false;
        closeWindow();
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
    Step step = Step::shoot;
    std::vector<dravik::BareXServer::Area> windowsBeforeMenu;
    juce::uint32 deadline = 0, lastRightClick = 0;
    juce::Point<int> zoomItem;
    std::vector<std::uint32_t> lastLook;
    unsigned int heldButton = 0;
    Step afterRelease = Step::shoot, afterPassing = Step::shoot;
    int passesLeft = 0;
    int waitAfterRelease = 0;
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

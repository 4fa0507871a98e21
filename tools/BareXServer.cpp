/*
 * Keeps one Xlib connection open and uses it to read the screen and to play the mouse. The
 * constructor sets up Xlib for the whole process before it connects; if connecting fails, display
 * stays null and the other methods do nothing or return empty or false. Methods that move the
 * pointer or press a button end in XSync, so the server has handled the request when they return.
 */
#include "tools/BareXServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>

namespace dravik
{
namespace
{
    // Reports instead of exiting: without a window manager, a plug-in's window code asks
    // for things nobody set, and one refused request must not end the host.
    int reportXError (Display* connection, XErrorEvent* event)
    {
        char text[128] = {};
        XGetErrorText (connection, event->error_code, text, sizeof (text));
        std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);
        return 0;
    }

    Display* toDisplay (void* handle) noexcept
    {
        return static_cast<Display*> (handle);
    }
} // namespace

BareXServer::BareXServer()
{
    // Thread support has to be switched on before the other Xlib calls. The error handler is one
    // per process, so it also covers connections that a plug-in opens itself.
    XInitThreads();
    XSetErrorHandler (reportXError);

    auto* connection = XOpenDisplay (nullptr);

    if (connection == nullptr)
        return;

    // A bare server has never seen a window manager, so these atoms do not exist yet; window
    // code looks them up only if they exist and then queries or sets properties with them,
    // which the server refuses when they are absent. The first two matter most.
    for (auto* name : { "WM_STATE", "_NET_WM_STATE", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW",
                        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL" })
        XInternAtom (connection, name, False);

    XSync (connection, False);
    display = connection;
}

BareXServer::~BareXServer()
{
    if (display != nullptr)
        XCloseDisplay (toDisplay (display));
}

void BareXServer::parkPointer() const
{
    if (display == nullptr)
        return;

    auto* connection = toDisplay (display);
    const auto screen = DefaultScreen (connection);
    // Source window 0 makes the move unconditional, and the target is relative to the root window.
    // Positions count from 0, so a 1280 x 800 screen gives 1279, 799.
    XWarpPointer (connection, 0, DefaultRootWindow (connection), 0, 0, 0, 0, DisplayWidth (connection, screen) - 1,
                  DisplayHeight (connection, screen) - 1);
    XSync (connection, False);
}

std::vector<std::uint32_t> BareXServer::grab (int x, int y, int width, int height) const
{
    std::vector<std::uint32_t> pixels;

    if (display == nullptr || width <= 0 || height <= 0)
        return pixels;

    auto* connection = toDisplay (display);
    XSync (connection, False);

    // The server refuses an area that reaches beyond the screen; reportXError logs that, and the
    // null image becomes an empty result.
    auto* image = XGetImage (connection, DefaultRootWindow (connection), x, y, (unsigned int) width,
                             (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    // Scales the bits under a mask to 0..255, whatever the screen's depth. With mask 0xf800, shift
    // is 11 and maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131.
    const auto channel = [] (unsigned long pixel, unsigned long mask) -> std::uint32_t
    {
        // With no bit set, the loop below would find no lowest bit and maximum would be a zero
        // divisor.
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1u) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return (std::uint32_t) (((pixel & mask) >> shift) * 255u / maximum);
    };

    pixels.reserve ((size_t) width * (size_t) height);

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            pixels.push_back (0xff000000u | (channel (pixel, image->red_mask) << 16) |
                              (channel (pixel, image->green_mask) << 8) | channel (pixel, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return pixels;
}

std::vector<BareXServer::Area> BareXServer::topLevelWindows() const
{
    std::vector<Area> areas;

    if (display == nullptr)
        return areas;

    auto* connection = toDisplay (display);
    XSync (connection, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (connection, DefaultRootWindow (connection), &root, &parent, &children, &count) == 0)
        return areas;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // A window can vanish after the tree was read; the call then returns 0 and the window is
        // left out. Positions are relative to the parent, here the root, so they are screen
        // positions.
        if (XGetWindowAttributes (connection, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            areas.push_back ({ attributes.x, attributes.y, attributes.width, attributes.height, children[i] });
    }

    if (children != nullptr)
        XFree (children);

    return areas;
}

bool BareXServer::canFakeInput() const
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (toDisplay (display), &event, &error, &major, &minor);
}

bool BareXServer::movePointer (int x, int y) const
{
    if (! canFakeInput())
        return false;

    auto* connection = toDisplay (display);
    XTestFakeMotionEvent (connection, DefaultScreen (connection), x, y, CurrentTime);
    XSync (connection, False);
    return true;
}

bool BareXServer::setButton (unsigned int button, bool pressed) const
{
    if (! canFakeInput())
        return false;

    auto* connection = toDisplay (display);
    // The server holds the button down until a call with pressed false, so a press needs its
    // release.
    XTestFakeButtonEvent (connection, button, pressed ? True : False, CurrentTime);
    XSync (connection, False);
    return true;
}
} // namespace dravik

/*
 * Opens a connection of its own to the X server and maps one window on it; the display pointer
 * stays null if that fails, which turns the destructor and drainEvents into no-ops.
 */
#include "hosts/X11ParentWindow.h"

#include <X11/Xlib.h>

namespace dravik::test
{
X11ParentWindow::X11ParentWindow (int width, int height)
{
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
}

X11ParentWindow::~X11ParentWindow()
{
    if (display == nullptr)
        return;

    auto* d = static_cast<Display*> (display);
    XDestroyWindow (d, window);
    XSync (d, False);
    XCloseDisplay (d);
}

void X11ParentWindow::drainEvents()
{
    if (display == nullptr)
        return;

    auto* d = static_cast<Display*> (display);

    // XNextEvent blocks on an empty queue, hence the check before each call.
    while (XPending (d) > 0)
    {
        XEvent event;
        XNextEvent (d, &event);
    }
}
} // namespace dravik::test

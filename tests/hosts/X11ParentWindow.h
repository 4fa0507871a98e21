#pragma once

namespace dravik::test
{
/** A host's own top-level X11 window at the screen's top-left corner, for a plug-in's window to
    be embedded in, on the display DISPLAY names. Xlib's headers stay inside the source: their
    macros clash with JUCE's names. */
class X11ParentWindow
{
public:
    X11ParentWindow (int width, int height);
    ~X11ParentWindow();

    /** The window's ID, 0 when no display could be opened. */
    unsigned long id() const noexcept { return window; }

    /** Handles what the server sent the host's side (nothing but keeping the connection alive). */
    void drainEvents();

private:
    void* display = nullptr;
    unsigned long window = 0;

    X11ParentWindow (const X11ParentWindow&) = delete;
    X11ParentWindow& operator= (const X11ParentWindow&) = delete;
};
} // namespace dravik::test

#pragma once

#include <cstdint>
#include <vector>

namespace dravik
{
/** A connection to the X server named by DISPLAY, made fit for hosting a plug-in editor on a
    bare server such as Xvfb, and able to read back what is on the screen.

    Xlib's headers stay inside BareXServer.cpp: their macros (None, Bool, Status…) clash
    with JUCE's names, so nothing here mentions an Xlib type.
*/
class BareXServer
{
public:
    /** Opens the connection and prepares the server. Construct it before anything loads a
        plug-in: a console host keeps Xlib's handler, which ends the process on the first
        protocol error, and the plug-in shares that handler with us. */
    BareXServer();
    ~BareXServer();

    bool isOpen() const noexcept { return display != nullptr; }

    /** Moves the pointer to the screen's bottom-right corner, away from any window opened at
        the top left, so that nothing is drawn hovered and the plug-in has no pending mouse
        updates when it shuts down. */
    void parkPointer() const;

    /** The pixels of a screen area as opaque 0xAARRGGBB words, row by row; empty if the
        area cannot be read. */
    std::vector<std::uint32_t> grab (int x, int y, int width, int height) const;

    /** A window's place on the screen. */
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
        unsigned long window = 0; // the X window's ID, to tell windows apart
    };

    /** The screen's mapped top-level windows, bottom to top, as a bare server shows them:
        the plug-in's window and any popup menu it opened. */
    std::vector<Area> topLevelWindows() const;

    /** Moves the pointer to a screen position through the server's XTEST extension, as a
        hand does before it clicks; false when the server lacks it. */
    bool movePointer (int x, int y) const;

    /** Presses or releases a mouse button (1 left, 3 right) where the pointer is, through
        the server's XTEST extension; false when the server lacks it. A hand's click is a
        press and, a moment later, a release. */
    bool setButton (unsigned int button, bool pressed) const;

private:
    bool canFakeInput() const; // the server's XTEST extension is there

    void* display = nullptr; // the Xlib Display, kept opaque for the reason above

    BareXServer (const BareXServer&) = delete;
    BareXServer& operator= (const BareXServer&) = delete;
};
} // namespace dravik

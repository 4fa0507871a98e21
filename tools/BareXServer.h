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

private:
    void* display = nullptr; // the Xlib Display, kept opaque for the reason above

    BareXServer (const BareXServer&) = delete;
    BareXServer& operator= (const BareXServer&) = delete;
};
} // namespace dravik

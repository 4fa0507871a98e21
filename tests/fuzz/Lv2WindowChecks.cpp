/*
 * Turns a byte string into port events for one LV2 window and reports the first broken rule as
 * text. The check walks the bytes record by record, passes each to the window, idles it once, then
 * looks at the parameters and at a flag that the window's write callback sets. The window and its
 * URID map outlive a call, so parameter values carry over from one input to the next, while the
 * flag starts afresh each time.
 */
#include "fuzz/Lv2WindowChecks.h"

#include "lv2/Lv2UiInstance.h"
#include "lv2/Lv2UiProbe.h"
#include "tools/BareXServer.h"

#include <lv2/atom/atom.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace dravik::fuzz
{
namespace
{
    constexpr std::uint32_t floatProtocol = 0;

    /** The host's side of the window, made once: a display, a frame to embed in, its URIDs. */
    struct WindowHost
    {
        WindowHost()
        {
            frame.setSize (400, 400);
            frame.addToDesktop (0);
            ui = std::make_unique<Lv2UiInstance> (&WindowHost::write, this, frame.getWindowHandle(), nullptr, nullptr,
                                                  &mapData);
        }

        static void write (void* controller, std::uint32_t, std::uint32_t size, std::uint32_t protocol,
                           const void* buffer)
        {
            auto& host = *static_cast<WindowHost*> (controller);

            // Protocol and size are tested first, so the buffer is read as a float only when it is
            // declared to hold one.
            if (protocol == floatProtocol && size == sizeof (float) &&
                ! std::isfinite (*static_cast<const float*> (buffer)))
                host.wroteNonFinite = true;
        }

        LV2_URID map (const char* uri)
        {
            const auto found = urids.find (uri);
            // The size is taken before the new entry goes in, so the first URI gets 1, the next 2,
            // and none gets 0, which LV2 reserves.
            return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
        }

        std::map<std::string, LV2_URID> urids;
        LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                               { return static_cast<WindowHost*> (h)->map (uri); } };
        // Members are destroyed in reverse order: the window goes before the frame it is embedded
        // in, and the screen outlasts both.
        const BareXServer screen;
        juce::Component frame;
        std::unique_ptr<Lv2UiInstance> ui;
        bool wroteNonFinite = false;
    };

    // One window for a whole run of checks, opened by the first.
    std::unique_ptr<WindowHost>& openWindow()
    {
        static std::unique_ptr<WindowHost> window;
        return window;
    }

    WindowHost& host()
    {
        auto& window = openWindow();

        if (window == nullptr)
            window = std::make_unique<WindowHost>();

        return *window;
    }
} // namespace

void closeTheWindow()
{
    // Leaves the pointer null, so a later check would build a new window.
    openWindow().reset();
}

juce::String checkWindowPortEvents (const std::uint8_t* data, size_t size)
{
    auto& window = host();
    const auto eventTransfer = window.map (LV2_ATOM__eventTransfer);
    window.wroteNonFinite = false;

    // Fewer than three trailing bytes make no record and are ignored.
    for (size_t at = 0; at + 3 <= size;)
    {
        const auto port = data[at];
        const auto protocol = data[at + 1];
        // A size byte of 200 with 10 bytes left gives a 10-byte record.
        const auto length = juce::jmin ((size_t) data[at + 2], size - at - 3);
        const auto record = std::make_unique<std::uint8_t[]> (juce::jmax<size_t> (length, 1));
        std::memcpy (record.get(), data + at + 3, length);
        at += 3 + length;

        const auto kind = protocol & 0x7f;
        const auto format = kind == 0 ? floatProtocol : kind == 1 ? eventTransfer : (std::uint32_t) kind + 1000;
        // A plain float with 2 bytes still claims 4 and is skipped below; with bit 7 set it claims
        // 2 and is sent.
        const auto claimed =
            kind == 0 && (protocol & 0x80) == 0 ? (std::uint32_t) sizeof (float) : (std::uint32_t) length;

        if (claimed > length)
            continue; // a host hands over the bytes it says

        window.ui->portEvent (port, claimed, format, length > 0 ? record.get() : nullptr);
    }

    window.ui->idle();

    for (auto* parameter : Lv2UiProbe::processor (*window.ui).getParameters())
        if (const auto value = parameter->getValue(); ! std::isfinite (value) || value < 0.0f || value > 1.0f)
            return "a parameter of the window holds " + juce::String (value);

    return window.wroteNonFinite ? "the window wrote a value that is not finite to a port" : juce::String();
}
} // namespace dravik::fuzz

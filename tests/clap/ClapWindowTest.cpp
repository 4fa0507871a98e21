// The CLAP's window as a host opens it: embedded in the host's own X11 window, driven by the
// host's timer and file descriptors (the framework's message loop on Linux needs both), drawn,
// zoomed by the host's scale with the host asked for each new size, and closed with everything
// it registered taken back; a host that runs neither gets no window.

#include "clap/ClapRenders.h"
#include "hosts/X11ParentWindow.h"
#include "tools/BareXServer.h"

#include <chrono>
#include <set>
#include <thread>

using namespace dravik::test::clap;

namespace
{
void runLoop (ClapHost& host, dravik::test::X11ParentWindow& parent, int times)
{
    for (int i = 0; i < times; ++i)
    {
        host.runLoopOnce();
        parent.drainEvents();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

std::pair<std::uint32_t, std::uint32_t> sizeOf (ClapHost& host, const clap_plugin_gui& gui)
{
    std::uint32_t width = 0, height = 0;
    EXPECT_TRUE (gui.get_size (host.plugin(), &width, &height));
    return { width, height };
}

TEST (ClapWindow, OpensInTheHostsWindowDrawsZoomsAndCloses)
{
    const dravik::BareXServer server;
    ASSERT_TRUE (server.isOpen()) << "no display";
    dravik::test::X11ParentWindow parent (1200, 1200);
    ASSERT_NE (parent.id(), 0u);

    ClapHost host (clapPath, pluginId);
    ASSERT_NE (host.plugin(), nullptr) << host.error();
    EXPECT_FALSE (host.loop().timers.empty()) << "no timer registered after init";
    EXPECT_FALSE (host.loop().fds.empty()) << "no file descriptor registered after init";

    const auto* gui = host.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    const auto* plugin = host.plugin();
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WAYLAND, false));
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->can_resize (plugin));
    EXPECT_EQ (sizeOf (host, *gui), std::make_pair (560u, 560u));

    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.id();
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));
    runLoop (host, parent, 60);

    // The editor drew: the window holds its many colours, not one fill.
    std::set<std::uint32_t> colours;
    for (const auto pixel : server.grab (0, 0, 560, 560))
        colours.insert (pixel);
    EXPECT_GT (colours.size(), 20u);

    struct Zoom
    {
        double scale;
        std::uint32_t size;
    };

    // The host's scale times the window's zoom, as in the VST3, held where a screen still fits it.
    for (const auto& zoom : { Zoom { 2.0, 1120 }, Zoom { 1.25, 700 }, Zoom { 1.0, 560 }, Zoom { 9.0, 1680 } })
    {
        ASSERT_TRUE (gui->set_scale (plugin, zoom.scale)) << zoom.scale;
        runLoop (host, parent, 5);
        EXPECT_EQ (sizeOf (host, *gui), std::make_pair (zoom.size, zoom.size)) << zoom.scale;
        EXPECT_EQ (host.loop().askedWidth, zoom.size) << zoom.scale;
        EXPECT_EQ (host.loop().askedHeight, zoom.size) << zoom.scale;
        EXPECT_FALSE (gui->set_size (plugin, zoom.size + 10, zoom.size)) << zoom.scale;
    }

    EXPECT_FALSE (gui->set_scale (plugin, std::nan ("")));
    EXPECT_TRUE (gui->hide (plugin));
    gui->destroy (plugin);
    runLoop (host, parent, 5);

    host.close();
    EXPECT_TRUE (host.loop().timers.empty());
    EXPECT_TRUE (host.loop().fds.empty());
}

// The project's zoom sets the window's size, and the host's scale multiplies with it.
TEST (ClapWindow, OpensAtTheProjectsZoomTimesTheHostsScale)
{
    const dravik::BareXServer server;
    ASSERT_TRUE (server.isOpen()) << "no display";

    ZelmarAudioProcessor zoomed;
    zoomed.setWindowZoom (150);
    juce::MemoryBlock state;
    zoomed.getStateInformation (state);
    const auto* bytes = static_cast<const std::uint8_t*> (state.getData());

    ClapHost host (clapPath, pluginId);
    ASSERT_TRUE (host.loadState ({ bytes, bytes + state.getSize() }));
    const auto* gui = host.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui != nullptr && gui->create (host.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_EQ (sizeOf (host, *gui), std::make_pair (840u, 840u));

    ASSERT_TRUE (gui->set_scale (host.plugin(), 2.0));
    EXPECT_EQ (sizeOf (host, *gui), std::make_pair (1680u, 1680u));
    EXPECT_EQ (host.loop().askedWidth, 1680u);
    gui->destroy (host.plugin());
}

TEST (ClapWindow, NoWindowForAHostThatCannotRunItsMessageLoop)
{
    ClapHost bare (clapPath, pluginId, { false });
    ASSERT_NE (bare.plugin(), nullptr) << bare.error();
    const auto* gui = bare.extension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->create (bare.plugin(), CLAP_WINDOW_API_X11, false));
}
} // namespace

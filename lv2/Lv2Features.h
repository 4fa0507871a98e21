#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <cstring>

namespace dravik::lv2
{
/** The feature by which a host (mod-host, Carla) lets a plug-in ask it to set one of the
    plug-in's input control ports, which the plug-in may not write itself: the host sets the port
    and shows it as moved. Safe to call from run(). */
inline constexpr const char* portChangeRequestUri =
    "http://kxstudio.sf.net/ns/lv2ext/control-input-port-change-request";

struct PortChangeRequest
{
    void* handle;
    int (*requestChange) (void* handle, std::uint32_t portIndex, float value); // 0 when the host takes it
};

/** The data of the feature a host offers under a URI, or nullptr when it offers none (or no
    feature list at all, as lilv's lv2apply does). */
inline const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (std::strcmp (features[i]->URI, uri) == 0)
            return features[i]->data;

    return nullptr;
}
} // namespace dravik::lv2

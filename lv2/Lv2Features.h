#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace dravik::lv2
{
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

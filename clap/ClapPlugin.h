#pragma once

#include <clap/clap.h>

namespace dravik::clap
{
/** The plug-in's identity as CLAP hosts know it. */
inline constexpr const char* pluginId = "com.kovrin.dravik-orrel";

/** The plug-in's descriptor and its factory: the C side of the plug-in, each call handed to the
    instance (ClapInstance) that the host's init made. */
const clap_plugin_descriptor& pluginDescriptor() noexcept;
const clap_plugin_factory& pluginFactory() noexcept;
} // namespace dravik::clap

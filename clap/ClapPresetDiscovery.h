#pragma once

#include <clap/factory/preset-discovery.h>

namespace dravik::clap
{
/** The factory presets as a CLAP host's browser finds them: one provider that declares the
    presets held inside the plug-in, each named, described and marked as the plug-in's own, and
    loaded by its name through the preset-load extension. */
const clap_preset_discovery_factory& presetDiscoveryFactory() noexcept;
} // namespace dravik::clap

// The plug-in's CLAP entry point, which hosts find by its name in the .clap file: the plug-in
// factory and the preset-discovery factory. Everything else lives in ClapPlugin and ClapInstance.

#include "clap/ClapPlugin.h"
#include "clap/ClapPresetDiscovery.h"

#include <cstring>

namespace
{
bool init (const char*)
{
    return true;
}

void deinit() {}

const void* getFactory (const char* id)
{
    if (id == nullptr)
        return nullptr;

    if (std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &dravik::clap::pluginFactory();

    if (std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &dravik::clap::presetDiscoveryFactory();

    return nullptr;
}
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry { CLAP_VERSION_INIT, init, deinit, getFactory };

/*
 * Offers a CLAP host one provider of the factory presets through plain C callbacks. The host reads
 * the descriptor from the factory and passes its id to create, then calls init on the provider it
 * gets, which declares a single location inside the plug-in. A metadata request for that location
 * walks the factory presets and reports each one to the host's receiver. The indexer held in
 * provider_data is the provider's only state of its own.
 */
#include "clap/ClapPresetDiscovery.h"

#include "clap/ClapPlugin.h"
#include "presets/FactoryPresets.h"

#include <cstring>

namespace dravik::clap
{
namespace
{
    const clap_preset_discovery_provider_descriptor providerDescriptor { CLAP_VERSION_INIT,
                                                                         "com.kovrin.dravik-orrel.presets",
                                                                         "Dravik Orrel factory presets", "Kovrin" };

    bool init (const clap_preset_discovery_provider* provider)
    {
        // create stored the indexer here, so init needs no globals.
        const auto* indexer = static_cast<const clap_preset_discovery_indexer*> (provider->provider_data);
        // Presets of the plug-in kind have no path, hence the null location.
        const clap_preset_discovery_location location { CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Dravik Orrel",
                                                        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
        return indexer->declare_location != nullptr && indexer->declare_location (indexer, &location);
    }

    void destroy (const clap_preset_discovery_provider* provider)
    {
        // Pairs with the new in create; the pointer is dead after this call.
        delete provider;
    }

    bool getMetadata (const clap_preset_discovery_provider*, uint32_t kind, const char*,
                      const clap_preset_discovery_metadata_receiver* receiver)
    {
        // Only begin_preset is required of the receiver; the other callbacks are tested one by one
        // before use.
        if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || receiver == nullptr || receiver->begin_preset == nullptr)
            return false;

        const clap_universal_plugin_id plugin { "clap", pluginId };

        // begin_preset must come first, as the calls after it describe the preset it opened. A
        // refusal ends the walk but still counts as success: if the third is refused, two stay
        // reported.
        for (const auto& preset : factoryPresets())
        {
            // The name is also what preset-load is given to load it.
            if (! receiver->begin_preset (receiver, preset.name, preset.name))
                return true;

            if (receiver->add_plugin_id != nullptr)
                receiver->add_plugin_id (receiver, &plugin);
            if (receiver->set_flags != nullptr)
                receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            if (receiver->add_creator != nullptr)
                receiver->add_creator (receiver, "Kovrin");
            if (receiver->set_description != nullptr)
                receiver->set_description (receiver, preset.shows);
        }

        return true;
    }

    const void* getExtension (const clap_preset_discovery_provider*, const char*)
    {
        return nullptr;
    }

    uint32_t count (const clap_preset_discovery_factory*)
    {
        return 1;
    }

    const clap_preset_discovery_provider_descriptor* getDescriptor (const clap_preset_discovery_factory*,
                                                                    uint32_t index)
    {
        // Agrees with count: index 0 is the sole descriptor, and index 1 gives null.
        return index == 0 ? &providerDescriptor : nullptr;
    }

    const clap_preset_discovery_provider* create (const clap_preset_discovery_factory*,
                                                  const clap_preset_discovery_indexer* indexer, const char* id)
    {
        if (indexer == nullptr || id == nullptr || std::strcmp (id, providerDescriptor.id) != 0)
            return nullptr;

        // A failed allocation gives null instead of throwing through the C interface. The fields
        // are positional, and init casts the indexer back to const.
        return new (std::nothrow) clap_preset_discovery_provider {
            &providerDescriptor, const_cast<clap_preset_discovery_indexer*> (indexer), init, destroy, getMetadata,
            getExtension
        };
    }

    const clap_preset_discovery_factory factory { count, getDescriptor, create };
} // namespace

const clap_preset_discovery_factory& presetDiscoveryFactory() noexcept
{
    return factory;
}
} // namespace dravik::clap

// The plug-in's LV2 entry points: the descriptors hosts find through lv2_descriptor(), and the
// state interface. Everything else lives in Lv2Instance.

#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"

#include <cstring>
#include <iterator>

namespace
{
dravik::Lv2Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<dravik::Lv2Instance*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor* descriptor, double sampleRate, const char*,
                        const LV2_Feature* const* features)
{
    const int numChannels = std::strcmp (descriptor->URI, dravik::lv2::monoPluginUri) == 0 ? 1 : 2;

    // Nothing may leave through the host's C call: a failure is a plug-in that did not start.
    try
    {
        return dravik::Lv2Instance::create (sampleRate, features, numChannels).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    instanceOf (handle).connectPort (port, data);
}

void activate (LV2_Handle handle)
{
    instanceOf (handle).activate();
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    instanceOf (handle).run (numSamples);
}

void deactivate (LV2_Handle handle)
{
    instanceOf (handle).deactivate();
}

void cleanup (LV2_Handle handle)
{
    delete static_cast<dravik::Lv2Instance*> (handle);
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                       const LV2_Feature* const*)
{
    return instanceOf (handle).save (store, state);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                          const LV2_Feature* const*)
{
    return instanceOf (handle).restore (retrieve, state);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state { save, restore };

    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

// The stereo plug-in, and the mono one that pedalboards run on a guitar's one channel.
const LV2_Descriptor descriptors[] {
    { dravik::lv2::pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
    { dravik::lv2::monoPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData },
};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < std::size (descriptors) ? &descriptors[index] : nullptr;
}

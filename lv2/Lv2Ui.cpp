// The window's LV2 entry points: the UI descriptor hosts find through lv2ui_descriptor(), with
// the idle interface hosts drive the window by. Everything else lives in Lv2UiInstance.

#include "lv2/Lv2Features.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2UiInstance.h"

#include <cstring>

namespace
{
using dravik::lv2::featureData;

dravik::Lv2UiInstance& instanceOf (LV2UI_Handle handle)
{
    return *static_cast<dravik::Lv2UiInstance*> (handle);
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));

    // The window is embedded in the host's: without a parent there is nowhere to show it.
    if (parent == nullptr || write == nullptr || std::strcmp (pluginUri, dravik::lv2::pluginUri) != 0)
        return nullptr;

    // The host calls through a C interface, which no exception may cross, so a failure while the
    // window is built becomes a null handle.
    try
    {
        auto* instance = new dravik::Lv2UiInstance (
            write, controller, parent, static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
            static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)),
            static_cast<LV2_URID_Map*> (const_cast<void*> (featureData (features, LV2_URID__map))));
        *widget = instance->getNativeWindow();
        // The host gets this pointer as its handle and hands it back with each later call; the
        // instance lives until cleanup().
        return instance;
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup (LV2UI_Handle handle)
{
    delete static_cast<dravik::Lv2UiInstance*> (handle);
}

void portEvent (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    instanceOf (handle).portEvent (port, size, format, buffer);
}

int idle (LV2UI_Handle handle)
{
    instanceOf (handle).idle();
    // Zero tells the host that the window is still open and that it should go on calling.
    return 0;
}

// Called by the host when it resizes the window; the handle is the one instantiate() returned,
// which is why instanceOf() fits here too.
int resize (LV2UI_Feature_Handle handle, int width, int height)
{
    return instanceOf (handle).resizeTo (width, height);
}

const void* extensionData (const char* uri)
{
    // Both are static because the host keeps the pointers after this call returns.
    static const LV2UI_Idle_Interface idleInterface { idle };
    // The handle in the struct stays null: for an interface the window offers, the host passes the
    // window's own handle instead.
    static const LV2UI_Resize resizeInterface { nullptr, resize };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;

    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;

    return nullptr;
}

const LV2UI_Descriptor descriptor { dravik::lv2::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // Hosts count the index up from 0 until they get null, so this announces a single window.
    return index == 0 ? &descriptor : nullptr;
}

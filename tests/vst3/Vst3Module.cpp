/*
 * Loads a VST3 bundle into the test process and drives its plug-in as a small host would.
 * Vst3Module opens the shared library, runs its entry function and picks the component and
 * controller classes from the factory; create() makes one of each and hands both to a Plugin,
 * which initialises, connects and finally terminates them. State passes between the two through
 * Vst3MemoryStream, whose single position serves reading and writing, so it is rewound before the
 * controller reads. A Plugin has to go before its module, whose destructor unloads the code the
 * plug-in's objects run.
 */
#include "vst3/Vst3Module.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace dravik::test
{
namespace
{
    using namespace Steinberg;

    // Being noreturn, it can end functions such as libraryIn() and bypassParameter() that have no
    // value left to return.
    [[noreturn]] void fail (const std::string& message)
    {
        throw std::runtime_error (message);
    }

    bool sameId (const TUID a, const TUID b)
    {
        // An id is raw bytes that may include zeros, so its full size is compared, not a string.
        return std::memcmp (a, b, sizeof (TUID)) == 0;
    }

    /** The module's shared library: Contents/<architecture>-linux/<name>.so inside the bundle. */
    std::string libraryIn (const std::string& bundlePath)
    {
        namespace fs = std::filesystem;
        // With an error code passed in, a missing Contents folder gives an empty loop and ends in
        // the message below instead of a filesystem exception.
        std::error_code error;

        for (const auto& folder : fs::directory_iterator (fs::path (bundlePath) / "Contents", error))
            if (folder.path().filename().string().find ("-linux") != std::string::npos)
                for (const auto& file : fs::directory_iterator (folder.path(), error))
                    if (file.path().extension() == ".so")
                        return file.path().string();

        fail ("no module in the bundle " + bundlePath);
    }

    // Asks an object for another of its interfaces; a non-null result carries a reference of its
    // own that the caller must release.
    template <typename Interface>
    Interface* queried (FUnknown* object, const TUID iid)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (iid, &result) == kResultOk
                   ? static_cast<Interface*> (result)
                   : nullptr;
    }
} // namespace

//==============================================================================
Vst3MemoryStream::Vst3MemoryStream (std::string bytesIn, bool sizeableIn)
    : bytes (std::move (bytesIn))
    , sizeable (sizeableIn)
{
}

tresult PLUGIN_API Vst3MemoryStream::queryInterface (const TUID iid, void** obj)
{
    // FUnknown is answered through IBStream, because the class reaches FUnknown through both
    // interfaces and needs one fixed identity. ISizeableStream is offered only on request, so a
    // test can present either kind of stream.
    if (sameId (iid, FUnknown_iid) || sameId (iid, IBStream_iid))
        *obj = static_cast<IBStream*> (this);
    else if (sizeable && sameId (iid, ISizeableStream_iid))
        *obj = static_cast<ISizeableStream*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

tresult PLUGIN_API Vst3MemoryStream::read (void* buffer, int32 numBytes, int32* numRead)
{
    // A negative request counts as 0, and a position past the end leaves nothing to read. With 10
    // bytes and position 7, a request for 8 gives 3.
    const auto count = std::min ((size_t) std::max (numBytes, 0), bytes.size() - std::min (position, bytes.size()));
    std::memcpy (buffer, bytes.data() + position, count);
    position += count;

    if (numRead != nullptr)
        *numRead = (int32) count;

    // A short read still succeeds; the caller sees the end of the data from numRead alone.
    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::write (void* buffer, int32 numBytes, int32* numWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // Overwrites in place and grows only when needed: 4 bytes written at position 8 of 10 make 12.
    // After a seek past the end, the gap fills with zeros.
    bytes.resize (std::max (bytes.size(), position + (size_t) numBytes));
    std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
    position += (size_t) numBytes;

    if (numWritten != nullptr)
        *numWritten = numBytes;

    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    // Any mode but set and current counts from the end, so an offset of -4 on 10 bytes lands on 6.
    const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();

    if (base + pos < 0)
        return kInvalidArgument;

    position = (size_t) (base + pos);

    if (result != nullptr)
        *result = (int64) position;

    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = (int64) position;
    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::getStreamSize (int64& size)
{
    size = (int64) bytes.size();
    return kResultTrue;
}

tresult PLUGIN_API Vst3MemoryStream::setStreamSize (int64)
{
    return kNotImplemented;
}

//==============================================================================
Vst3Module::Vst3Module (const std::string& bundlePath)
{
    const auto path = libraryIn (bundlePath);
    // RTLD_NOW resolves every function symbol here, so an unresolved one fails with dlerror's
    // message rather than in the middle of a test; RTLD_LOCAL keeps the module's symbols out of
    // libraries loaded later.
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        fail ("cannot open " + path + ": " + dlerror());

    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*) ();
    const auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr)
        fail (path + " has no ModuleEntry or GetPluginFactory");

    // The entry function receives the library handle and has to succeed before the factory is
    // asked for.
    if (! entry (library))
        fail ("ModuleEntry of " + path + " failed");

    factory = getFactory();

    if (factory == nullptr)
        fail ("GetPluginFactory of " + path + " gave no factory");

    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;

        // The id is copied with an explicit length, since a plain C string copy would stop at its
        // first zero byte.
        const std::string category = info.category, id (info.cid, sizeof (TUID));

        if (category == kVstAudioEffectClass)
            componentClass = id;
        else if (category == kVstComponentControllerClass)
            controllerClass = id;
    }

    if (componentClass.empty() || controllerClass.empty())
        fail ("the factory of " + path + " offers no audio component or no edit controller");
}

Vst3Module::~Vst3Module()
{
    // The order matters: the factory's code lives in the library, so it is released first, then
    // ModuleExit runs, and only then is the library closed.
    if (factory != nullptr)
        factory->release();

    if (library != nullptr)
    {
        if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();

        dlclose (library);
    }
}

std::unique_ptr<Vst3Module::Plugin> Vst3Module::create()
{
    void* component = nullptr;
    void* controller = nullptr;

    if (factory->createInstance (componentClass.data(), Vst::IComponent_iid, &component) != kResultOk ||
        component == nullptr)
        fail ("the factory made no audio component");

    if (factory->createInstance (controllerClass.data(), Vst::IEditController_iid, &controller) != kResultOk ||
        controller == nullptr)
    {
        // No Plugin owns the component yet, so it is released here before fail() throws.
        static_cast<Vst::IComponent*> (component)->release();
        fail ("the factory made no edit controller");
    }

    return std::make_unique<Plugin> (static_cast<Vst::IComponent*> (component),
                                     static_cast<Vst::IEditController*> (controller));
}

//==============================================================================
Vst3Module::Plugin::Plugin (Vst::IComponent* componentIn, Vst::IEditController* controllerIn)
    : component (componentIn)
    , controller (controllerIn)
{
    component->initialize (nullptr);
    controller->initialize (nullptr);

    // Connected directly, as a host in the same process does, so that they share one processor.
    componentConnection = queried<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerConnection = queried<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

    // Either pointer is null when its object has no connection point; the pair is then left
    // unconnected, and the destructor makes the same check.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }

    // The controller starts from the component's state, as after any restore.
    Vst3MemoryStream state;
    component->getState (&state);
    // getState() leaves the position behind the last byte written, where the controller would read
    // nothing.
    state.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&state);
}

Vst3Module::Plugin::~Plugin()
{
    // Undoes the constructor in reverse: the connection is cut while both objects are alive, the
    // queried references are given back, and each object is terminated before its last release
    // here.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (componentConnection != nullptr)
        componentConnection->release();

    if (controllerConnection != nullptr)
        controllerConnection->release();

    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
}

void Vst3Module::Plugin::restore (const std::string& bytes, bool sizeableStream)
{
    // Component and controller read the same bytes in turn, so the controller's values follow the
    // restored state.
    Vst3MemoryStream stream (bytes, sizeableStream);
    component->setState (&stream);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState (&stream);
}

std::string Vst3Module::Plugin::save()
{
    Vst3MemoryStream stream;
    component->getState (&stream);
    return stream.getBytes();
}

std::vector<double> Vst3Module::Plugin::parameterValues()
{
    std::vector<double> values;

    // Values are normalised, from 0 to 1, and keep the controller's order.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // Only what a host automates, Bypass last: behind it come the parameters that carry
        // MIDI controllers, which hold no setting.
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kCanAutomate) != 0)
            values.push_back (controller->getParamNormalized (info.id));
    }

    return values;
}

Vst::ParamID Vst3Module::Plugin::bypassParameter()
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        // The flags are a bit mask, so the bypass is found even when it is also marked as
        // automatable.
        if (controller->getParameterInfo (i, info) == kResultOk && (info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;
    }

    fail ("the controller marks no parameter as the bypass");
}
} // namespace dravik::test

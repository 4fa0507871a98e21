#pragma once

// The built VST3 bundle's module as a DAW reaches it, through the VST3 interfaces alone and
// without JUCE on this side: the shared library opened, its factory asked for the audio
// component and the edit controller by class ID, the two connected, and states handed over
// as streams. The interfaces come from the VST3 SDK headers that JUCE carries.

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik::test
{
/** A state as a host hands it over: bytes in memory behind IBStream. A sizeable stream also
    tells its length, as most hosts' streams do; a plain one makes the plug-in read until the
    stream runs dry, as some hosts need. */
class Vst3MemoryStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit Vst3MemoryStream (std::string bytes = {}, bool sizeable = true);
    virtual ~Vst3MemoryStream() = default;

    const std::string& getBytes() const noexcept { return bytes; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --refCount; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override;
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override;

private:
    std::string bytes;
    bool sizeable;
    size_t position = 0;
    Steinberg::uint32 refCount = 1; // lives on the host's stack, beyond every reference
};

/** The module of a VST3 bundle, opened and entered; throws std::runtime_error with what went
    wrong. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& bundlePath);
    ~Vst3Module();

    class Plugin;

    /** A fresh audio component and edit controller, initialised and connected. */
    std::unique_ptr<Plugin> create();

private:
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string componentClass, controllerClass; // class IDs, 16 bytes each

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;
};

/** One instance as a DAW's track holds it: the component and its edit controller. */
class Vst3Module::Plugin
{
public:
    Plugin (Steinberg::Vst::IComponent* component, Steinberg::Vst::IEditController* controller);
    ~Plugin();

    Steinberg::Vst::IComponent& getComponent() noexcept { return *component; }
    Steinberg::Vst::IEditController& getController() noexcept { return *controller; }

    /** What a host does when it opens a project: the component gets the state, then the
        controller the same stream from its start. */
    void restore (const std::string& bytes, bool sizeableStream = true);

    /** The component's state, as a host saves it. */
    std::string save();

    /** Every parameter's normalised value as the controller shows it, in the controller's order. */
    std::vector<double> parameterValues();

    /** The ID of the parameter the controller marks as the host's bypass. */
    Steinberg::Vst::ParamID bypassParameter();

private:
    Steinberg::Vst::IComponent* component;
    Steinberg::Vst::IEditController* controller;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;

    Plugin (const Plugin&) = delete;
    Plugin& operator= (const Plugin&) = delete;
};
} // namespace dravik::test

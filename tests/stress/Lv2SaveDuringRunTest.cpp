// The LV2 state saved on a host's thread while the audio thread runs blocks that bring the
// window's messages and move a port (the state extension lets a host save at any time): each
// saved state holds one message's memory whole and every parameter its port gives left to the
// port. Under ThreadSanitizer this is the race detector's workload for save() beside run().

#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Settings.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace
{
constexpr std::uint32_t blockSamples = 256;

/** The host's side, made before any thread starts: nothing is mapped once they run. */
struct StressHost
{
    LV2_URID map (const char* uri)
    {
        const auto found = urids.find (uri);
        return found != urids.end() ? found->second : (urids[uri] = (LV2_URID) urids.size() + 1);
    }

    static LV2_State_Status store (LV2_State_Handle handle, std::uint32_t, const void* value, size_t size,
                                   std::uint32_t, std::uint32_t)
    {
        static_cast<std::string*> (handle)->assign (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }

    std::map<std::string, LV2_URID> urids;
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle h, const char* uri)
                           { return static_cast<StressHost*> (h)->map (uri); } };
    LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature* features[2] = { &mapFeature, nullptr };
    dravik::lv2::Lv2SettingsUrids settingsUrids { mapData };
    LV2_Atom_Forge forge {};

    std::array<float, blockSamples> in {}, outLeft {}, outRight {};
    std::array<std::uint64_t, 256> sequence {};
    std::array<std::uint64_t, 256> notify {};
    std::vector<float> controls;
};
} // namespace

TEST (Lv2StateStress, ASaveDuringRunKeepsOneWindowMessageWholeAndLeavesMovedPortsToThePorts)
{
    StressHost host;
    auto instance = dravik::Lv2Instance::create (48000.0, host.features);
    ASSERT_NE (instance, nullptr);
    lv2_atom_forge_init (&host.forge, &host.mapData);

    auto& processor = instance->getProcessor();
    size_t outputIndex = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        if (ranged.getParameterID() == dravik::ids::output)
            outputIndex = host.controls.size();
        host.controls.push_back (ranged.convertFrom0to1 (ranged.getDefaultValue()));
    }

    instance->connectPort (dravik::lv2::inputLeft, host.in.data());
    instance->connectPort (dravik::lv2::inputRight, host.in.data());
    instance->connectPort (dravik::lv2::outputLeft, host.outLeft.data());
    instance->connectPort (dravik::lv2::outputRight, host.outRight.data());
    instance->connectPort (dravik::lv2::events, host.sequence.data());
    instance->connectPort (dravik::lv2::notify, host.notify.data());

    for (size_t i = 0; i < host.controls.size(); ++i)
        instance->connectPort (dravik::lv2::firstParameter + (std::uint32_t) i, &host.controls[i]);

    instance->activate();

    std::atomic<bool> played { false }, finished { false };
    const auto atomChunk = host.map (LV2_ATOM__Chunk);

    // The audio thread: each block the window's message remembers one value in every slot, and
    // the output port moves.
    std::thread audio (
        [&]
        {
            for (int block = 0; block < 3000; ++block)
            {
                dravik::lv2::Lv2Settings message;
                dravik::lv2::Lv2Settings::Memory memory;
                memory.fill (block % 2 == 0 ? 0.25f : 0.75f);
                message.memory = memory;

                LV2_Atom_Forge_Frame frame;
                lv2_atom_forge_set_buffer (&host.forge, reinterpret_cast<std::uint8_t*> (host.sequence.data()),
                                           sizeof (host.sequence));
                lv2_atom_forge_sequence_head (&host.forge, &frame, 0);
                lv2_atom_forge_frame_time (&host.forge, 0);
                dravik::lv2::forgeSettings (host.forge, host.settingsUrids, message);
                lv2_atom_forge_pop (&host.forge, &frame);

                host.controls[outputIndex] = block % 2 == 0 ? -6.0f : 6.0f;
                auto* notify = reinterpret_cast<LV2_Atom*> (host.notify.data());
                notify->size = sizeof (host.notify) - sizeof (LV2_Atom);
                notify->type = atomChunk;

                instance->run (blockSamples);
                played = true;
            }

            finished = true;
        });

    while (! played)
        std::this_thread::yield();

    int saves = 0;

    while (! finished)
    {
        std::string text;
        ASSERT_EQ (instance->save (StressHost::store, &text), LV2_STATE_SUCCESS);
        ++saves;

        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByName ("PARAM"), nullptr)
            << "a parameter its port gives was saved as held: "
            << xml->toString (juce::XmlElement::TextFormat().singleLine());

        // Every remembered slot from the same message.
        const auto first = xml->getStringAttribute ("m0_plow");
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            if (xml->getAttributeName (i).startsWithChar ('m') && xml->getAttributeName (i).containsChar ('_'))
                ASSERT_EQ (xml->getAttributeValue (i), first)
                    << "the memory was saved half from one message, half from "
                       "the next (save "
                    << saves << ")";
    }

    audio.join();
    EXPECT_GT (saves, 0);
}

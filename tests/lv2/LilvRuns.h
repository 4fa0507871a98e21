#pragma once

// Renders for the LV2 tests: the VST3 through JUCE's hosting and offline rendering, and the LV2
// through the project's lilv host (a program of its own), with a bit-for-bit comparison that
// allows for the LV2's latency.

#include "support/StereoRenders.h"
#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"

#include <vector>

namespace dravik::test
{
inline const juce::String lv2PluginUri = "urn:kovrin:dravik-orrel";

/** A parameter's value as the VST3 reads it from text. */
struct Setting
{
    const char* id;
    const char* text;
};

struct Vst3Render
{
    juce::AudioBuffer<float> audio;
    int latency = -1;
    juce::String error;
};

/** The VST3 with the settings, rendered offline in blocks of the LV2's length; the pedal, when
    points are given, moves at block starts. */
inline Vst3Render renderVst3 (const std::vector<Setting>& settings, const juce::AudioBuffer<float>& input,
                              std::vector<dravik::PedalPoint> pedal = {}, double rate = 48000.0, int blockSize = 512)
{
    auto vst3 = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH), rate, blockSize);

    if (vst3.instance == nullptr)
        return { {}, -1, vst3.error };

    for (const auto& s : settings)
    {
        auto* parameter = dravik::findParameter (*vst3.instance, s.id);
        const auto value = parameter != nullptr ? dravik::parseParameterValue (*parameter, s.text) : -1.0f;

        if (value < 0.0f)
            return { {}, -1, juce::String ("no VST3 value for ") + s.id };

        parameter->setValueNotifyingHost (value);
    }

    dravik::OfflineRender render (*vst3.instance, rate, blockSize);
    render.setPedal (std::move (pedal));
    auto audio = render.process (input);
    return { std::move (audio), vst3.instance->getLatencySamples(), {} };
}

struct Lv2Run
{
    int exitCode = -1;
    juce::String log;
    juce::AudioBuffer<float> played, restored;
};

/** The lilv host plays the input through an instance that gets the state in the file before its
    first block, then the extra arguments' messages; a fresh instance then plays it with what the
    first one saved. */
inline Lv2Run runLv2 (const juce::String& bundle, const juce::File& folder, const juce::File& input,
                      const juce::File& state, const juce::StringArray& extra = {}, double rate = 48000.0,
                      int blockSize = 512)
{
    folder.createDirectory();
    juce::StringArray command { DRAVIK_LILV_HOST, "--bundle", bundle, "--plugin", lv2PluginUri };
    command.addArray ({ "--input", input.getFullPathName(), "--output", folder.getFullPathName() });
    command.addArray ({ "--rate", juce::String (rate), "--max-block", juce::String (blockSize), "--blocks",
                        juce::String (blockSize) });
    if (state != juce::File())
        command.addArray ({ "--restore-after", "0", state.getFullPathName() });
    command.addArray (extra);

    Lv2Run run;
    juce::ChildProcess host;

    if (! host.start (command))
    {
        run.log = "could not start " + command.joinIntoString (" ");
        return run;
    }

    run.log = host.readAllProcessOutput();
    host.waitForProcessToFinish (60000);
    run.exitCode = (int) host.getExitCode();
    run.played = readInterleaved (folder.getChildFile ("played.f32"));
    run.restored = readInterleaved (folder.getChildFile ("restored.f32"));
    return run;
}

/** The LV2's render, late by the latency, against the offline render, which is not: the same to
    the bit over every sample both hold. */
inline ::testing::AssertionResult soundsLike (const juce::AudioBuffer<float>& lv2, const juce::AudioBuffer<float>& vst3,
                                              int latency)
{
    if (lv2.getNumSamples() != vst3.getNumSamples() || latency < 0 || latency >= vst3.getNumSamples())
        return ::testing::AssertionFailure() << lv2.getNumSamples() << " samples from the LV2, " << vst3.getNumSamples()
                                             << " from the VST3, latency " << latency;

    const auto numSamples = vst3.getNumSamples() - latency;
    juce::AudioBuffer<float> late (2, numSamples), offline (2, numSamples);

    for (int ch = 0; ch < 2; ++ch)
    {
        late.copyFrom (ch, 0, lv2, ch, latency, numSamples);
        offline.copyFrom (ch, 0, vst3, ch, 0, numSamples);
    }

    return sameSamples (late, offline);
}

} // namespace dravik::test

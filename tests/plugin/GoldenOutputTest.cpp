/*
 * Renders half a second of generated audio through a fresh processor for each row of a table and
 * compares a hash of the output with the one stored in that row. A row chooses the sound settings,
 * channel count, sample rate, block size, input and what moves the pedal. Settings are applied
 * before prepareToPlay; the input is then fed block by block, with automation sent between blocks,
 * and the output replaces the input in the same vectors. The finished channels are hashed in order
 * and, on request, also written to disk. A separate test checks the hash helper against published
 * digests.
 */
#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"
#include "support/Sha256.h"
#include "support/SongPlayHead.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

// Fixed renders of the whole chain, each pinned by the SHA-256 of its output float bytes.
// Any change to the processing that moves a single bit of any case fails here: optimise
// freely, but these hashes only change when the sound is meant to change.
//
// The inputs are generated here, with their own integer noise, so that nothing shared
// with other tests can move them.

using namespace dravik::test;

namespace
{
// The numeric values matter: setVoicing uses them as an array index and automate computes the next
// mode from them, so reordering the entries changes the renders.
enum class Voicing
{
    kingston,
    chicago,
    seattle,
    manual,
    manualCrossed
};
// Selects which parameter groups setStages writes. Groups that are not selected are left as the
// processor starts with them, not switched off explicitly.
enum class Stages
{
    wahOnly,
    electronics,
    hush,
    air,
    glow,
    everything
};
enum class Input
{
    loud,
    quiet
};
// With none, automate is not called at all; with pedal it sends only the position; with everything
// it also moves levels, ranges, inversion, mode and the stages the case selects.
enum class Automation
{
    none,
    pedal,
    everything
};
enum class Driver
{
    pedal,
    envelope,
    syncedLfo
};

constexpr int cyclingBlocks = 0; // block sizes change from call to call, as some hosts do
constexpr double renderSeconds = 0.5;
// A block longer than a step skips steps: blocks of 512 start in steps 0, 2, 4 and so on, and
// automation moves once per block. With blocks of 33, the first move after the start comes at
// sample 264 (8 * 33), not at 256.
constexpr int automationGrid = 256; // automation moves at the first block starting in each 256-sample step

struct GoldenCase
{
    // Serves both as the test's name suffix and as the file name of a kept render, so it must be
    // unique and use only characters GoogleTest accepts in a name, such as letters and digits.
    const char* name;
    Voicing voicing;
    Stages stages;
    int channels;
    double rate;
    int blockSize;
    Input input;
    Automation automation;
    Driver driver;
    const char* sha256;
};

// GoogleTest finds this through the argument's namespace and prints the case by name; without it,
// a failure would show the struct as raw bytes.
std::ostream& operator<< (std::ostream& os, const GoldenCase& c)
{
    return os << c.name;
}

/** A small linear congruential generator: the same numbers on every machine and library. */
struct Noise
{
    uint32_t state;

    double next() // uniform in [-1, 1)
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same
        // everywhere.
        state = state * 1664525u + 1013904223u;
        // Keeps the top 24 bits, because the low bits of such a generator repeat with short
        // periods. The scaling is exact in double: 0 gives -1, 8388608 gives 0 and 16777215 gives
        // just under 1.
        return (double) (state >> 8) / 8388608.0 - 1.0;
    }
};

/** A plucked low chord, re-struck every quarter second, with a little hiss. */
std::vector<float> loudInput (int length, double rate, int channel)
{
    const double partials[] = { 82.41, 123.47, 164.81, 246.94, 329.63 };
    // Channel 0 plays the listed frequencies and channel 1 plays them 0.3 % higher (82.41 becomes
    // about 82.66), so the two sides of a stereo case differ and a mix-up between channels changes
    // the hash.
    const double detune = 1.0 + 0.003 * channel;
    Noise noise { 17u + (uint32_t) channel };
    std::vector<float> v ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // Runs from 0 up to 0.25 and starts again, so the envelope falls to about 0.22 (exp of
        // -1.5) and then jumps back to 1. The sines below use t itself, so their phase carries on
        // through each strike.
        const double sinceStrike = std::fmod (t, 0.25);
        double s = 0.0;
        // Partial k has weight 1/(k + 1) and starts at a phase of k radians. The weights add up to
        // about 2.28, so after the factor 0.45 and the hiss the signal is bounded by about 1.04;
        // nothing clamps it.
        for (size_t k = 0; k < std::size (partials); ++k)
            s += std::sin (2.0 * juce::MathConstants<double>::pi * partials[k] * detune * t + (double) k) /
                 (double) (k + 1);
        v[(size_t) i] = (float) (0.45 * std::exp (-6.0 * sinceStrike) * s + 0.01 * noise.next());
    }
    return v;
}

/** Hiss near -60 dBFS, a soft decaying note, and a stretch of digital silence: where the
    noise reducer works hardest. */
std::vector<float> quietInput (int length, double rate, int channel)
{
    Noise noise { 91u + (uint32_t) channel };
    std::vector<float> v ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // At 48 kHz this covers samples 14400 to 17279.
        const bool silent = t >= 0.30 && t < 0.36;
        const double note = 0.004 * std::exp (-8.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t);
        // The noise generator advances only outside the silent stretch, since the conditional
        // skips next() there. Drawing a number for silent samples too would shift all the hiss
        // after 0.36 s and change the quiet hashes. The note is the same in both channels; only
        // the hiss differs.
        v[(size_t) i] = silent ? 0.0f : (float) (0.001 * noise.next() + note);
    }
    return v;
}

// Called once with t = 0 before playback, and again from automate when everything is automated.
// The values depend on t alone, so a case without full automation keeps its t = 0 settings
// throughout.
void setStages (ZelmarAudioProcessor& processor, Stages stages, double t)
{
    // The phase offsets keep the sines off zero at t = 0, so a fixed setting is still a real one:
    // elec_iron starts at 0.6 * sin(0.3), about 0.18.
    const auto wave = [t] (double hz, double phase)
    { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t + phase); };
    const bool all = stages == Stages::everything;

    if (all || stages == Stages::electronics)
    {
        // The full swings are -0.6 to 0.6 for iron, -0.2 to 0.8 for sag, -4 to 4 for presence and
        // -5.5 to -0.5 for depth.
        setReal (processor, "elec_iron", 0.6f * wave (0.7, 0.3));
        setReal (processor, "elec_sag", 0.5f * wave (1.1, 1.0) + 0.3f);
        setReal (processor, "elec_presence", 4.0f * wave (0.9, 2.0));
        setReal (processor, "elec_depth", -3.0f + 2.5f * wave (1.3, 0.5));
    }
    if (all || stages == Stages::hush)
        setReal (processor, "hush", 0.55f + 0.4f * wave (0.8, 0.2));
    if (all || stages == Stages::air)
        setReal (processor, "elec_air", 3.5f + 2.4f * wave (1.2, 1.5));
    if (all || stages == Stages::glow)
        setReal (processor, "elec_glow", 0.6f + 0.35f * wave (1.0, 2.5));
}

void setVoicing (ZelmarAudioProcessor& processor, Voicing voicing)
{
    // Both manual voicings map to mode 3; they differ only in the range written below.
    const int index[] = { 0, 1, 2, 3, 3 };
    setReal (processor, "mode", (float) index[(int) voicing]);

    if (voicing == Voicing::manualCrossed)
    {
        // The low end is set above the high end on purpose of the case: 1400 against 600.
        setReal (processor, "wahlow", 1400.0f);
        setReal (processor, "wahhigh", 600.0f);
    }
    else if (voicing == Voicing::manual)
    {
        setReal (processor, "wahlow", 180.0f);
        setReal (processor, "wahhigh", 3200.0f);
    }
}

/** The driver that moves the pedal: the envelope with settings of its own, or a triangle
    synced to the song the render plays. */
void setDriver (ZelmarAudioProcessor& processor, Driver driver)
{
    // For the plain pedal driver neither branch applies, and the position parameter is left in
    // charge as the processor starts out.
    if (driver == Driver::envelope)
    {
        setReal (processor, "pedal_source", 1.0f);
        setReal (processor, "env_sensitivity", 9.5f);
        setReal (processor, "env_attack", 3.0f);
        setReal (processor, "env_release", 450.0f);
    }
    else if (driver == Driver::syncedLfo)
    {
        setReal (processor, "pedal_source", 2.0f);
        setReal (processor, "lfo_sync", 9.0f);  // "1/8 T"
        setReal (processor, "lfo_shape", 1.0f); // "Triangle"
    }
}

/** What a host's automation lanes would send at time t. */
void automate (ZelmarAudioProcessor& processor, const GoldenCase& c, double t)
{
    const auto wave = [t] (double hz) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t); };
    // Sweeps the whole travel from 0 to 1, about one and a half cycles in a render.
    setReal (processor, "position", 0.5f + 0.5f * wave (3.1));

    if (c.automation != Automation::everything)
        return;

    setStages (processor, c.stages, t);
    setReal (processor, "output", -4.0f + 5.0f * wave (0.6));
    setReal (processor, "pedallow", 0.15f * wave (1.7));
    setReal (processor, "pedalhigh", 1.0f - 0.2f * wave (0.9));
    setReal (processor, "invert", t >= 0.3 ? 1.0f : 0.0f);
    if (c.voicing == Voicing::manualCrossed)
    {
        // The low end stays within 950 to 1450 and the high end within 550 to 850, so the range
        // remains crossed at every t.
        setReal (processor, "wahlow", 1200.0f + 250.0f * wave (1.4));
        setReal (processor, "wahhigh", 700.0f - 150.0f * wave (0.8));
    }
    else
    {
        // Here the low end stays within 100 to 700 and the high end within 900 to 2700, so the two
        // never cross.
        setReal (processor, "wahlow", 400.0f + 300.0f * wave (1.4));
        setReal (processor, "wahhigh", 1800.0f - 900.0f * wave (0.8));
    }
    // Switches to another mode in mid-render: kingston goes from 0 to 1, manual from 3 to 0, and
    // manualCrossed, whose enum value is 4, to 1. The change lands on the first automation call at
    // or after 0.35 s; with 4096-sample blocks at 44.1 kHz that is sample 16384, where the
    // inversion flips too.
    if (t >= 0.35)
        setReal (processor, "mode", (float) (((int) c.voicing + 1) % 4));
}

// Returns one vector per channel, each as long as the input. The latency is not compensated, so
// the output's leading samples are part of what is hashed.
std::vector<std::vector<float>> render (const GoldenCase& c)
{
    ZelmarAudioProcessor processor;
    // The layout is chosen before prepareToPlay, as JUCE expects. Stereo cases use the processor's
    // own default layout.
    if (c.channels == 1)
        processor.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } });

    setVoicing (processor, c.voicing);
    setStages (processor, c.stages, 0.0);
    // Holds for the whole render when nothing is automated. Otherwise it is the position at
    // prepareToPlay, and the automation call before the first block moves it to 0.5.
    setReal (processor, "position", 0.3f);
    setDriver (processor, c.driver);

    // A song playing at a steady tempo from the middle of a bar, for the synced driver.
    SongPlayHead transport (Song (c.rate, 132.0, 5.25, renderSeconds));
    if (c.driver == Driver::syncedLfo)
        processor.setPlayHead (&transport);

    const int length = (int) (renderSeconds * c.rate);
    const int cycle[] = { 1, 31, 32, 33, 512 };
    // This is the block length announced to prepareToPlay and the capacity of the buffer, so it
    // must be at least the largest entry of cycle.
    const int largestBlock = c.blockSize == cyclingBlocks ? 512 : c.blockSize;
    processor.prepareToPlay (c.rate, largestBlock);

    // Holds the input at first and is overwritten with output block by block. That is sound
    // because each block is copied out before it is written back, and later blocks read only
    // samples further on.
    std::vector<std::vector<float>> signal;
    for (int ch = 0; ch < c.channels; ++ch)
        signal.push_back (c.input == Input::loud ? loudInput (length, c.rate, ch) : quietInput (length, c.rate, ch));

    juce::AudioBuffer<float> buffer (c.channels, largestBlock);
    juce::MidiBuffer midi;
    // No step has this number, so automation always fires before the first block.
    int lastStep = -1;

    for (int start = 0, call = 0; start < length; ++call)
    {
        const int wanted = c.blockSize == cyclingBlocks ? cycle[call % 5] : c.blockSize;
        // The last block is cut to what remains: 512-sample blocks at 48 kHz end with one of 448.
        // In the cycling cases the blocks start at 0, 1, 32, 64, 97, 609 and so on.
        const int n = std::min (wanted, length - start);

        if (c.automation != Automation::none && start / automationGrid != lastStep)
        {
            lastStep = start / automationGrid;
            automate (processor, c, start / c.rate);
        }

        // The last argument keeps the existing allocation when the size shrinks or grows back. The
        // contents need no clearing, as the copies below fill every sample.
        buffer.setSize (c.channels, n, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, signal[(size_t) ch].data() + start, n);

        // Must precede processBlock, so that a processor asking for the position during the call
        // gets this block's start.
        transport.sample = start;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < c.channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, signal[(size_t) ch].begin() + start);
        start += n;
    }

    // The processor is declared before the play head and so is destroyed after it; clearing the
    // pointer keeps it from referring to a dead object.
    processor.setPlayHead (nullptr);
    return signal;
}

// Hashes bits, not values, so even 0.0f and -0.0f give different digests. Channels follow one
// another without a separator, and their order counts.
std::string hashOf (const std::vector<std::vector<float>>& signal)
{
    Sha256 hash;
    for (const auto& channel : signal)
        hash.update (channel);
    return hash.hexDigest();
}

/** With DRAVIK_GOLDEN_RENDERS naming a folder, each render is also written there as raw 32-bit
    floats, a channel after the other, named after its case: so that a build for another processor
    (scripts/compare-arm64.sh) can be compared with this one sample for sample, where its maths
    library rounds differently and the hashes cannot agree. */
void keepRender (const GoldenCase& c, const std::vector<std::vector<float>>& signal)
{
    const char* folder = std::getenv ("DRAVIK_GOLDEN_RENDERS");
    // An empty variable counts as unset.
    if (folder == nullptr || *folder == 0)
        return;

    std::ofstream file (std::string (folder) + "/" + c.name + ".f32", std::ios::binary);
    for (const auto& channel : signal)
        file.write (reinterpret_cast<const char*> (channel.data()),
                    (std::streamsize) (channel.size() * sizeof (float)));
    // A folder that does not exist is not created: the stream fails to open, the writes do nothing
    // and this reports it. The fatal assertion leaves only this function, so the caller still
    // checks the hash.
    ASSERT_TRUE (file.good()) << "could not write the render of " << c.name << " into " << folder;
}

using V = Voicing;
using S = Stages;
using I = Input;
using A = Automation;
using D = Driver;

// clang-format off
const GoldenCase goldenCases[] = {
    // name                        voicing            stages           ch  rate      block          input     automation     driver
    { "KingstonStereo48k512",      V::kingston,      S::wahOnly,      2, 48000.0, 512,           I::loud,  A::pedal,      D::pedal,     "dc5e2830f2a5a74ae79e9f4cb26c90809c822faab58aa0eda1804f85af5e100f" },
    { "ChicagoMono44k31",          V::chicago,       S::wahOnly,      1, 44100.0, 31,            I::loud,  A::pedal,      D::pedal,     "a74674e5c7ee880961165a1710abfc3005781e06940790d9f88746af3b8b118a" },
    { "SeattleStereo96k33",        V::seattle,       S::wahOnly,      2, 96000.0, 33,            I::loud,  A::pedal,      D::pedal,     "5ac03fe6fbc754ac989210c9b987e6ff64779312a8de58d68b1a8b960c443056" },
    { "ManualStereo48k32",         V::manual,        S::wahOnly,      2, 48000.0, 32,            I::loud,  A::pedal,      D::pedal,     "81c1238decb050db5c601339a7b9de12fc15eb9f2090298556ec8619d4dc2dc4" },
    { "ManualCrossedMono96k4096",  V::manualCrossed, S::wahOnly,      1, 96000.0, 4096,          I::loud,  A::pedal,      D::pedal,     "2ed75501de22e05d8eadb221f4968d7c69fd6352690487b93c1dcb7c3da5f081" },
    { "ManualCrossedStereo44k1",   V::manualCrossed, S::wahOnly,      2, 44100.0, 1,             I::loud,  A::none,       D::pedal,     "c4bcc6bb803cc976a92b7a4ad7094c0093ee848a2dc4e3992472710de404090e" },
    { "ElectronicsStereo48k512",   V::kingston,      S::electronics,  2, 48000.0, 512,           I::loud,  A::none,       D::pedal,     "bbdc2964cb447eebf96eae1141f0518f53cf5539396577d2ba6810718415e963" },
    { "ElectronicsMono96k1",       V::chicago,       S::electronics,  1, 96000.0, 1,             I::loud,  A::everything, D::pedal,     "88b1f5d09fa9d9c04136f0c6fe682811f37d0634ce6b5c1211a3c53f7f67e7d6" },
    { "HushStereo48k512Quiet",     V::kingston,      S::hush,         2, 48000.0, 512,           I::quiet, A::none,       D::pedal,     "3d5f573ddfcaa958fb8accf56cbe761459559b6eb7016365bc8ae7e29ef09df1" },
    { "HushMono44k33Quiet",        V::seattle,       S::hush,         1, 44100.0, 33,            I::quiet, A::everything, D::pedal,     "1c8fe3807e1ec8254b67ff0d99671ba038e2efd7bf6032453948aadab20d9f8b" },
    { "HushStereo96k4096Loud",     V::chicago,       S::hush,         2, 96000.0, 4096,          I::loud,  A::pedal,      D::pedal,     "3c7eac7044bf5b9a4d7e564a06a43c948fafc4e67c5b3a7d5bf17dc2e3b72702" },
    { "AirStereo44k31",            V::seattle,       S::air,          2, 44100.0, 31,            I::loud,  A::everything, D::pedal,     "9057210ac8bc7851f22353ff245effc01f8e11c66c09e243cfb46b1eea7bfca1" },
    { "AirMono48k512",             V::manual,        S::air,          1, 48000.0, 512,           I::loud,  A::none,       D::pedal,     "b65de56853d24219439ab0c478b27003baa6a3aeb9f50a4cbec3023fbb21dba5" },
    { "GlowStereo96k512",          V::kingston,      S::glow,         2, 96000.0, 512,           I::loud,  A::none,       D::pedal,     "ac5f7e2ed1acc5afb1eb7b543ea795d19017ac020e67d4c4f3412b3cb5a94771" },
    { "GlowMono48k31",             V::chicago,       S::glow,         1, 48000.0, 31,            I::loud,  A::everything, D::pedal,     "e93f814524c73156eb87209d5ae0767920bb24f535ea872ac6ef6f9a2bb5960f" },
    { "EverythingStereo96k512",    V::kingston,      S::everything,   2, 96000.0, 512,           I::loud,  A::none,       D::pedal,     "19be226745105e0a3e77ae716b01d4d6cf024c84f868c8145347ab373b2b6cbd" },
    { "EverythingStereo96k512Quiet", V::kingston,    S::everything,   2, 96000.0, 512,           I::quiet, A::none,       D::pedal,     "9226e24774de0a513472aba6f9d7704cde69ea44a11efb585e0655cdcbff6133" },
    { "EverythingMono48k1",        V::seattle,       S::everything,   1, 48000.0, 1,             I::loud,  A::everything, D::pedal,     "9e36aa14060cb322413ba475b179024f56d5c3a61e779df2c81500a387e76ac2" },
    { "EverythingStereo44k4096Quiet", V::chicago,    S::everything,   2, 44100.0, 4096,          I::quiet, A::everything, D::pedal,     "c64ee992dae8765def9685d643a7fe935bcb6935762b62ba5d512533ef4f1206" },
    { "EverythingStereo48k33",     V::manualCrossed, S::everything,   2, 48000.0, 33,            I::loud,  A::everything, D::pedal,     "24f9d527ed4d790f20ec1af7c3e179dff2ea5b2fc4d6512d1863eb8b929b4899" },
    { "EverythingMono96k32Quiet",  V::manual,        S::everything,   1, 96000.0, 32,            I::quiet, A::everything, D::pedal,     "56715d60af440ac19971b3d768937bee69e510f1d1d257cd8d1c9731f33e6213" },
    { "EverythingMono44k512",      V::chicago,       S::everything,   1, 44100.0, 512,           I::loud,  A::pedal,      D::pedal,     "42ed4c7c5102cb2f60aeb5a7d93789c0f0fc8fab99824ec0780c2868ab7aa5ab" },
    { "EverythingStereo48kCycling", V::seattle,      S::everything,   2, 48000.0, cyclingBlocks, I::loud,  A::everything, D::pedal,     "078147d42635731d234256b293e66b71760f303edaf94a80af13c874228e3d3b" },
    { "EverythingMono96kCyclingQuiet", V::kingston,  S::everything,   1, 96000.0, cyclingBlocks, I::quiet, A::everything, D::pedal,     "fa79a5560737f8954b710e1ab84a88377f17222b795c4cb593d2ee9d6c3a2bad" },
    { "EnvelopeStereo44k33",       V::chicago,       S::wahOnly,      2, 44100.0, 33,            I::loud,  A::none,       D::envelope,  "083c695d3dec3d40f270f459a7df4e7ca25362b7b700205b6c638681057b9bcb" },
    { "SyncedLfoStereo48kCycling", V::kingston,      S::electronics,  2, 48000.0, cyclingBlocks, I::loud,  A::none,       D::syncedLfo, "58ec7bf07eb698d531b5363f1a20438ce08115465c8b7fbeb9c650f278a046dd" },
};
// clang-format on

class GoldenOutput : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (GoldenOutput, RenderKeepsItsHash)
{
    const auto& c = GetParam();
    const auto signal = render (c);
    // Done before the comparison, so a render whose hash differs is on disk to be examined.
    keepRender (c, signal);
    EXPECT_EQ (hashOf (signal), std::string (c.sha256)) << c.name;
}

// Gives each row a test of its own, named like
// Renders/GoldenOutput.RenderKeepsItsHash/KingstonStereo48k512, which can be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P (Renders, GoldenOutput, ::testing::ValuesIn (goldenCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// Tells a broken hash helper apart from a changed sound: if this fails too, the render failures
// say nothing about the processing.
TEST (Sha256, KnownAnswers)
{
    const auto digest = [] (const std::string& text)
    {
        Sha256 hash;
        hash.update (text.data(), text.size());
        return hash.hexDigest();
    };

    EXPECT_EQ (digest (""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (digest ("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the 8-byte length
    // (65 in all), so the padding has to run into a second block.
    EXPECT_EQ (digest ("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
} // namespace

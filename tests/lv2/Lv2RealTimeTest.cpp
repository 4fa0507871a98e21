// The built DSP binary as a pedalboard runs it for days, headless: run() never allocates,
// frees, locks or calls the kernel whatever the host and the window send; the plug-in starts no
// thread, and nothing it holds grows while it plays; a checker that instantiates it in a child
// process sees that child end. This program holds no JUCE of its own, so every thread and every
// allocation in it is the plug-in's or the test's.

#include <gtest/gtest.h>

#include "lv2/DspBinaryHost.h"
#include "support/AudioThreadProbe.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

namespace
{
using dravik::test::AudioThreadCalls;
using dravik::test::AudioThreadProbe;
using dravik::test::DspBinaryHost;

const std::string dspBinary = std::string (DRAVIK_LV2_BUNDLE_PATH) + "/dravik-orrel-dsp.so";

// Block lengths a host gives, taken in turn: within the bound, the bound, beyond it (played in
// chunks), a single sample and none at all.
constexpr std::uint32_t lengths[] = { 256, DspBinaryHost::bound, 1500, 1, 0, 64 };

std::uint32_t lengthOf (int block)
{
    return lengths[(size_t) block % std::size (lengths)];
}

void fillInputs (DspBinaryHost& host, int block)
{
    for (auto& channel : host.in)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = 0.3f * std::sin (0.01f * (float) (i + (size_t) block * 7));
}

// What a host does between blocks in each case; none of it is counted.
void stillPorts (DspBinaryHost& host, int)
{
    host.noEvents();
}

void everyPortMoving (DspBinaryHost& host, int block)
{
    for (size_t i = 0; i < host.controls.size(); ++i)
        host.controls[i] = (float) (block % 4) * 0.5f + (float) (i % 3) * 0.1f;

    host.noEvents();
}

void midiEveryBlock (DspBinaryHost& host, int block)
{
    const auto n = lengthOf (block);
    host.beginEvents();

    for (std::uint32_t at = 0; at < n; at += 16)
    {
        host.midi (at, 0xb0, 11, (std::uint8_t) ((at + (std::uint32_t) block) % 128));
        host.midi (at, 0xb0, 64, (std::uint8_t) (block % 2 == 0 ? 127 : 0));
        host.midi (at, 0x90, 60, 100);
    }

    host.endEvents();
}

void positionsEveryBlock (DspBinaryHost& host, int block)
{
    // The synced LFO hears the song.
    host.controls[15] = 2.0f;
    host.beginEvents();
    host.position (0, block, 0.25, 120.0 + block);
    host.position (lengthOf (block) / 2, block, 0.5, 121.0 + block);
    host.endEvents();
}

void windowMessages (DspBinaryHost& host, int block)
{
    dravik::lv2::Lv2Settings settings;
    // Values of one length each, so that the state saved with them is always as long.
    settings.pedalController = 100 + block % 8;
    settings.learning = block % 2 == 0;
    settings.switchController = 110 + block % 8;
    settings.switchLearning = block % 3 == 0;
    settings.windowZoom = block % 2 == 0 ? 150 : 100;
    dravik::lv2::Lv2Settings::Memory memory;
    memory.fill ((float) (block % 8));
    settings.memory = memory;
    const std::string name = "Preset " + std::to_string (block % 8);
    settings.preset = dravik::lv2::Lv2Settings::presetName (name.c_str(), name.size());

    host.beginEvents();
    host.settings (settings);
    host.request();
    host.endEvents();
}

void bypassSwitched (DspBinaryHost& host, int block)
{
    host.enabled = (block / 3) % 2 == 0 ? 1.0f : 0.0f;
    host.noEvents();
}

void everythingAtOnce (DspBinaryHost& host, int block)
{
    everyPortMoving (host, block);
    bypassSwitched (host, block);
    const auto n = lengthOf (block);

    host.beginEvents();
    host.position (0, block, 0.0, 100.0 + block);
    for (std::uint32_t at = 0; at < n; at += 32)
        host.midi (at, 0xb0, 11, (std::uint8_t) (at % 128));
    host.request();
    host.endEvents();
}

struct Case
{
    const char* name;
    void (*betweenBlocks) (DspBinaryHost&, int);
};

const Case cases[] = {
    { "ports still", stillPorts },
    { "every port moving every block", everyPortMoving },
    { "MIDI on every block", midiEveryBlock },
    { "time:Position on every block", positionsEveryBlock },
    { "the window's settings messages", windowMessages },
    { "bypass switched", bypassSwitched },
    { "everything at once", everythingAtOnce },
};

long residentKilobytes()
{
    long pages = 0, resident = 0;

    if (auto* file = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (file);
    }

    return resident * sysconf (_SC_PAGESIZE) / 1024;
}

int threadsOfThisProcess()
{
    int threads = 0;

    if (auto* folder = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (folder))
            threads += entry->d_name[0] != '.' ? 1 : 0;

        closedir (folder);
    }

    return threads;
}
} // namespace

//==============================================================================
TEST (Lv2RealTime, RunCallsNoAllocationFreeLockOrSystemCallInAnyCase)
{
    AudioThreadProbe probe (AudioThreadProbe::Watch::sealedThread);
    ASSERT_TRUE (probe.isReady()) << "the kernel refused to filter the probe's system calls";

    DspBinaryHost host (dspBinary);
    std::printf ("%-34s %12s %6s %6s %13s\n", "case", "allocations", "frees", "locks", "system calls");

    for (const auto& c : cases)
    {
        host.instantiate();
        AudioThreadCalls total;

        for (int block = 0; block < 48; ++block)
        {
            fillInputs (host, block);
            c.betweenBlocks (host, block);
            const auto n = lengthOf (block);
            host.offerNotifyRoom (1024);
            total += probe.measure ([&] { host.runAsItIs (n); });
        }

        std::printf ("%-34s %12zu %6zu %6zu %13zu   (%d port changes requested)\n", c.name, total.allocations,
                     total.frees, total.locks, total.systemCalls, host.portChangesRequested);
        EXPECT_TRUE (total.none()) << c.name << ": " << total.allocations << " allocations, " << total.frees
                                   << " frees, " << total.locks << " lock calls, " << total.systemCalls
                                   << " system calls (the first number " << total.firstSystemCall << ")";
    }
}

// As long as the run lasts (DRAVIK_HEADLESS_SECONDS, 3 unless set): blocks with MIDI, positions
// and the window's messages, and a save and a restore now and then, as a pedalboard does with no
// message loop anywhere in the process.
TEST (Lv2RealTime, StartsNoThreadAndNothingGrowsOverALongHeadlessRun)
{
    const char* setting = std::getenv ("DRAVIK_HEADLESS_SECONDS");
    const double seconds = setting != nullptr ? std::atof (setting) : 3.0;
    const int threadsBefore = threadsOfThisProcess();

    DspBinaryHost host (dspBinary);
    host.instantiate();

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start]
    { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
    std::optional<dravik::test::HeapInUse> heapAfterWarmUp;
    dravik::test::HeapInUse heapAtTheEnd;
    int mostThreads = 0;

    for (int block = 0; elapsed() < seconds; ++block)
    {
        fillInputs (host, block);
        cases[(size_t) block % std::size (cases)].betweenBlocks (host, block);
        host.run (lengthOf (block));

        // The heap is read at the same point of the cycle each time (of the cases, the block
        // lengths and the window's values): after a save and a restore of a state that says the same.
        if (block % 168 == 0)
        {
            host.save();
            host.restore();
            heapAtTheEnd = dravik::test::heapInUse();

            if (! heapAfterWarmUp && elapsed() > seconds / 3.0)
                heapAfterWarmUp = heapAtTheEnd;
        }

        // As a block takes at 48 kHz, roughly: the plug-in's time passes as a pedalboard's does.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        mostThreads = std::max (mostThreads, threadsOfThisProcess());
    }

    ASSERT_TRUE (heapAfterWarmUp.has_value());
    std::printf ("threads: %d before, at most %d while playing; heap in use: %ld blocks, %ld bytes after warming up, "
                 "%ld blocks, %ld bytes at the end of %.0f s; resident: %ld kB\n",
                 threadsBefore, mostThreads, heapAfterWarmUp->blocks, heapAfterWarmUp->bytes, heapAtTheEnd.blocks,
                 heapAtTheEnd.bytes, seconds, residentKilobytes());

    EXPECT_EQ (mostThreads, threadsBefore);
    EXPECT_LE (heapAtTheEnd.blocks, heapAfterWarmUp->blocks);
    // A block's size as the allocator rounds it depends on where it lies: some bytes either way.
    EXPECT_LE (heapAtTheEnd.bytes, heapAfterWarmUp->bytes + 512);
}

// A checker (lv2lint) instantiates the plug-in in a child process and waits for it to end, beside
// an instance its own process may already hold.
TEST (Lv2RealTime, AChildProcessThatInstantiatesItEnds)
{
    struct ChildCase
    {
        const char* name;
        bool parentHoldsAnInstance;
    };

    for (const auto& c : { ChildCase { "a child alone", false }, ChildCase { "beside the parent's instance", true } })
    {
        DspBinaryHost host (dspBinary);

        if (c.parentHoldsAnInstance)
            host.instantiate();

        const pid_t child = fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            host.instantiate();
            host.run (256);
            host.release();
            std::exit (0);
        }

        int status = 0;
        bool ended = false;

        for (int tick = 0; tick < 200 && ! ended; ++tick)
        {
            ended = waitpid (child, &status, WNOHANG) == child;
            if (! ended)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (! ended)
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
        }

        EXPECT_TRUE (ended) << c.name << ": the child had not ended after 10 s";
        EXPECT_TRUE (ended && WIFEXITED (status) && WEXITSTATUS (status) == 0) << c.name;
    }
}

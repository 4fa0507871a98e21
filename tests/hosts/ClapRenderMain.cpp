// dravik_clap_render: plays raw stereo floats through a CLAP file in the tests' own CLAP host, as
// a host plays a track, and writes what comes out; built for every machine the plug-in is built
// for, so that scripts/compare-arm64.sh can play the arm64 CLAP under qemu beside the x86-64 one.
//
//   dravik_clap_render --clap FILE --list-presets
//   dravik_clap_render --clap FILE --input IN.f32 --output OUT.f32 [--blocks N,N,...] [--song BPM]
//                      [--preset NAME]

#include "hosts/ClapHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

using dravik::test::ClapHost;

namespace
{
// The input carries no sample rate of its own, so both the plug-in's activation and the song's
// beat count rest on this one.
constexpr double rate = 48000.0;

// Returns the exit status for main to pass on, so run-time failures such as an unwritable output
// end with 2 just as a bad argument does.
int usage (const std::string& problem)
{
    std::cerr << "dravik_clap_render: " << problem << "\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string clap, input, output, preset;
    std::vector<std::uint32_t> blocks { 512 };
    double tempo = 0.0;
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        // Steps i past the value it takes, and gives an empty string when the flag comes last, so
        // a trailing --clap ends in the check for an empty clap below.
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };

        if (flag == "--clap")
            clap = next();
        else if (flag == "--input")
            input = next();
        else if (flag == "--output")
            output = next();
        else if (flag == "--preset")
            preset = next();
        else if (flag == "--song")
            tempo = std::atof (next().c_str());
        else if (flag == "--list-presets")
            list = true;
        else if (flag == "--blocks")
        {
            blocks.clear();
            std::stringstream lengths (next());
            // Lengths outside 1 to 8192, and text that is no number, are dropped: "64,0,9000,128"
            // leaves 64 and 128. Only a list with nothing left is an error.
            for (std::string length; std::getline (lengths, length, ',');)
                if (const auto n = std::strtoul (length.c_str(), nullptr, 10); n > 0 && n <= 8192)
                    blocks.push_back ((std::uint32_t) n);
        }
        else
            return usage ("unknown argument " + flag);
    }

    if (clap.empty() || blocks.empty())
        return usage ("--clap FILE is needed, and --blocks takes lengths from 1 to 8192");

    ClapHost host (clap, "com.kovrin.dravik-orrel");

    if (host.plugin() == nullptr)
        return usage (host.error());

    const auto presets = host.presets();

    if (list)
    {
        for (const auto& p : presets)
            std::cout << p.name << "\n";
        return 0;
    }

    std::ifstream in (input, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (in), {} };
    // A frame is two floats, 8 bytes, and an incomplete one at the end is ignored: 20 bytes make 2
    // frames. A file that cannot be opened reads as no bytes and is caught by the check below.
    const auto frames = (std::uint32_t) (bytes.size() / (2 * sizeof (float)));

    if (frames == 0)
        return usage ("no stereo floats in " + input);

    // The plug-in is activated for the longest length in the list, which no block in the loop
    // below exceeds.
    std::uint32_t longest = 0;
    for (const auto n : blocks)
        longest = std::max (longest, n);

    if (! host.activate (rate, longest))
        return usage ("the plug-in did not activate");

    if (! preset.empty())
    {
        const auto found =
            std::find_if (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == preset; });

        if (found == presets.end() || ! host.loadPreset (*found))
            return usage ("no preset " + preset);
    }

    const auto* interleaved = reinterpret_cast<const float*> (bytes.data());
    // The host processes these in place: each block's input is overwritten by its output, which is
    // interleaved again at the end.
    std::vector<float> left (frames), right (frames);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }

    // The lengths repeat in turn until the input runs out, and the last block is cut to fit: 100
    // frames with 64,16 play as 64, 16 and 20.
    for (std::uint32_t start = 0, call = 0; start < frames; ++call)
    {
        const auto n = std::min (blocks[call % blocks.size()], frames - start);
        // The song position is in beats: at 120 BPM, frame 24000 is 24000 * 120 / 60 / 48000 = 1
        // beat. Without a tempo above 0 the plug-in gets no transport at all.
        const auto transport = ClapHost::transportAt ((double) start * tempo / 60.0 / rate, tempo, true);

        if (host.process ({ left.data() + start, right.data() + start }, n, {}, tempo > 0.0 ? &transport : nullptr) !=
            CLAP_PROCESS_CONTINUE)
            return usage ("the plug-in did not process");

        start += n;
    }

    std::vector<float> out (2 * (size_t) frames);
    for (std::uint32_t i = 0; i < frames; ++i)
    {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }

    std::ofstream file (output, std::ios::binary);
    file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) (out.size() * sizeof (float)));
    return file.good() ? 0 : usage ("could not write " + output);
}

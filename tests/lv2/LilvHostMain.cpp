/*
 * Turns the command line into one Options value, then drives two plug-in instances made by a
 * single LilvHost over the same input and the same block lengths. The first instance gets the
 * settings, song and timed events; the second gets only the state the first one saved, so their
 * output files and states can be compared. play() holds the block loop, where a restore comes
 * before that block's events and the events before its audio. Failures travel as exceptions from
 * wherever they arise up to main(), which prints them and returns 1.
 */
#include "lv2/LilvHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

// Runs a raw stereo signal through the plug-in's LV2 bundle as a DAW plays it, and writes what
// comes out and the state the plug-in saves; then does the same with a fresh instance that
// got that state, as a DAW does when it reopens the project.
namespace
{
// Printed only when the program is started without arguments; other mistakes get just their
// one-line message.
const char* const usage =
    R"(usage: dravik_lilv_host --bundle DIR --plugin URI --input FILE --output DIR [options]

Plays FILE (raw 32-bit float samples, the channels interleaved) through the plug-in in blocks,
then plays it again through a fresh instance given the state the first one saved. Writes
DIR/played.f32, DIR/played.state, DIR/restored.f32 and DIR/restored.state, and prints each
instance's latency.

  --rate HZ                   sample rate (48000)
  --max-block N               the longest block the plug-in is prepared for (512)
  --blocks N,N,...            the block lengths, repeated until the input ends (512)
  --set URI=VALUE             a parameter's value, sent as a patch:Set with the first block
  --restore-after N FILE      restores the state in FILE into the first instance after N blocks
  --set-at N URI=VALUE        a parameter's value, sent as a patch:Set with block N of the first instance
  --control SYMBOL=VALUE      an input control port's value from the first block on
  --control-at N SYMBOL=VALUE an input control port's value from block N of the first instance on
  --report-x11                after playing, prints whether the X11 client library is loaded
  --song BPM                  plays a song from its start at the tempo: a time:Position before each block
  --song-whole-beats BPM      the same, the position in whole beats only, as some hosts send it
  --midi-at N FRAME BYTES     a MIDI message (bytes in hex, "b00b7f") at FRAME of block N of the first instance
  --bypass PATTERN            the enabled port per block, repeated: 1 bypasses the block, 0 plays it
  --preset URI                restores one of the bundle's presets into the first instance before it plays

       dravik_lilv_host --bundle DIR --plugin URI --list-presets

Prints the presets the bundle offers for the plug-in, one "URI label" a line.
)";

// The initial values are what a run uses when a flag is left out. Repeating a single-valued flag
// replaces the earlier value, while settings, controls and events add up in command-line order.
struct Options
{
    std::string bundle, plugin, input, output;
    double rate = 48000.0;
    int maxBlock = 512;
    std::vector<int> blocks { 512 };
    std::vector<std::pair<std::string, float>> settings, controls;
    std::optional<std::pair<int, std::string>> restore;

    /** What the first instance gets before a block: a parameter change or a MIDI message. */
    struct Event
    {
        // Counted from 0, like the block counter in play(). A number past the last block is never
        // reached, so that event is never sent.
        int block;
        std::string uri;
        float value = 0.0f;
        uint32_t frame = 0;
        std::vector<uint8_t> midi;
        bool isControl = false; // the uri is a control port's symbol
    };
    // Kept in command-line order, not sorted by block: play() goes through the whole list for each
    // block, so two events of the same block arrive in the order they were given.
    std::vector<Event> events;
    // Exactly "0" means the enabled port is never touched, which lets a plug-in without such a
    // port play. Another pattern, even "00", makes play() call setBypassed(), which throws when
    // there is no port.
    std::string bypass = "0";
    std::string preset;
    bool listPresets = false;
    bool reportX11 = false;
    double songTempo = 0.0;
    bool songInWholeBeats = false;
};

// Marked noreturn so that a function can end a failing branch here without returning a value.
[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

// Accepts the text only when strtod consumes it to the end, so "48000x" fails. Callers that need a
// whole number cast the result, which drops a fraction: "512.9" becomes 512.
double numberIn (const std::string& text, const std::string& what)
{
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    // Empty text needs its own test: strtod would stop at the terminator straight away and the
    // result would pass as 0.
    if (text.empty() || *end != '\0')
        fail ("not a number for " + what + ": " + text);

    return value;
}

// URI=VALUE, the value read as a float directly, as a host reads a typed value.
std::pair<std::string, float> parseSetting (const std::string& setting)
{
    // Splits at the last equals sign, because a URI may hold one itself: "urn:a?b=c=0.5" gives the
    // URI "urn:a?b=c" and the value 0.5.
    const auto equals = setting.rfind ('=');

    if (equals == std::string::npos)
        fail ("--set needs URI=VALUE: " + setting);

    const auto value = setting.substr (equals + 1);
    char* end = nullptr;
    const auto number = std::strtof (value.c_str(), &end);

    if (value.empty() || *end != '\0')
        fail ("not a number for " + setting.substr (0, equals) + ": " + value);

    return { setting.substr (0, equals), number };
}

// Checks that involve several flags wait until the loop is over, so flags can come in any order.
Options parse (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        // Captures i by reference and moves it on, so the loop doesn't take the value for a flag.
        // Each call uses up one argument, so flags with several values must call it in the order
        // they are typed.
        const auto next = [&]() -> std::string
        {
            if (i + 1 >= argc)
                fail (flag + " needs a value");

            return argv[++i];
        };

        if (flag == "--bundle")
            options.bundle = next();
        else if (flag == "--plugin")
            options.plugin = next();
        else if (flag == "--input")
            options.input = next();
        else if (flag == "--output")
            options.output = next();
        else if (flag == "--rate")
            options.rate = numberIn (next(), flag);
        else if (flag == "--max-block")
            options.maxBlock = (int) numberIn (next(), flag);
        else if (flag == "--blocks")
        {
            // Drops the default 512 first, so the given list replaces it instead of following it.
            // An empty entry, as in "64,,128", is rejected by numberIn().
            options.blocks.clear();
            std::istringstream list (next());

            for (std::string length; std::getline (list, length, ',');)
                options.blocks.push_back ((int) numberIn (length, flag));
        }
        else if (flag == "--set")
            options.settings.push_back (parseSetting (next()));
        else if (flag == "--set-at")
        {
            const auto block = (int) numberIn (next(), flag);
            const auto [uri, value] = parseSetting (next());
            options.events.push_back ({ block, uri, value, 0, {} });
        }
        else if (flag == "--control")
            options.controls.push_back (parseSetting (next()));
        else if (flag == "--control-at")
        {
            const auto block = (int) numberIn (next(), flag);
            const auto [symbol, value] = parseSetting (next());
            // The closing true sends the value to setControl(); the other kinds of event leave it
            // out and keep false.
            options.events.push_back ({ block, symbol, value, 0, {}, true });
        }
        else if (flag == "--song" || flag == "--song-whole-beats")
        {
            // Both song flags write the same two fields, so the later one on the command line
            // decides tempo and position style together.
            options.songTempo = numberIn (next(), flag);
            options.songInWholeBeats = flag == "--song-whole-beats";
        }
        else if (flag == "--report-x11")
            options.reportX11 = true;
        else if (flag == "--midi-at")
        {
            const auto block = (int) numberIn (next(), flag);
            const auto frame = (uint32_t) numberIn (next(), flag);
            const auto hex = next();
            std::vector<uint8_t> bytes;

            // Takes two digits at a time, "b00b7f" giving b0, 0b and 7f. An odd last digit is left
            // unread here and caught by the size test below.
            for (size_t at = 0; at + 1 < hex.size(); at += 2)
                bytes.push_back ((uint8_t) std::stoul (hex.substr (at, 2), nullptr, 16));

            // A message without bytes must not get through, because play() takes an event with
            // empty midi for a parameter change.
            if (bytes.empty() || hex.size() % 2 != 0)
                fail ("--midi-at needs the message's bytes in hex: " + hex);

            options.events.push_back ({ block, {}, 0.0f, frame, bytes });
        }
        else if (flag == "--preset")
            options.preset = next();
        else if (flag == "--list-presets")
            options.listPresets = true;
        else if (flag == "--bypass")
        {
            options.bypass = next();

            // play() takes the block number modulo the pattern's length, so an empty pattern would
            // divide by zero.
            if (options.bypass.empty() || options.bypass.find_first_not_of ("01") != std::string::npos)
                fail ("--bypass needs a pattern of 0 and 1: " + options.bypass);
        }
        else if (flag == "--restore-after")
        {
            const auto blocks = (int) numberIn (next(), flag);
            options.restore = { blocks, next() };
        }
        else
            fail ("unknown option " + flag);
    }

    // Listing needs neither input nor output, so it leaves before they are demanded. Without a
    // bundle or plug-in it falls through to the general message.
    if (options.listPresets && ! options.bundle.empty() && ! options.plugin.empty())
        return options;

    if (options.bundle.empty() || options.plugin.empty() || options.input.empty() || options.output.empty())
        fail ("--bundle, --plugin, --input and --output are needed");

    // A length of 0 would keep play() from ever advancing, and one above the maximum would break
    // what the host was told to prepare for. Tested here because --max-block may come after
    // --blocks.
    for (const auto length : options.blocks)
        if (length < 1 || length > options.maxBlock)
            fail ("a block length outside 1 to the maximum block length: " + std::to_string (length));

    return options;
}

// Reads until the stream ends instead of asking for a size, so it also works for /proc/self/maps,
// which reports none. An empty file gives an empty string.
std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
        fail ("cannot read " + path);

    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

void writeFile (const std::string& path, const std::string& bytes)
{
    std::ofstream file (path, std::ios::binary);
    file.write (bytes.data(), (std::streamsize) bytes.size());

    // Also catches a file that could not be opened, since writing to an unopened stream sets its
    // failure state. The folder must already exist; nothing here creates it.
    if (! file)
        fail ("cannot write " + path);
}

using Channels = std::vector<std::vector<float>>;

// Splits frames into one vector per channel. With 2 channels a frame is 8 bytes, so 24 bytes make
// 3 frames, and frame 1 of channel 1 comes from byte (1 * 2 + 1) * 4 = 12. numChannels must be
// above 0, as it is part of a divisor.
Channels deinterleave (const std::string& bytes, int numChannels)
{
    const auto frameBytes = sizeof (float) * (size_t) numChannels;

    if (bytes.empty() || bytes.size() % frameBytes != 0)
        fail ("the input is no whole number of " + std::to_string (numChannels) + "-channel float frames");

    const auto numFrames = bytes.size() / frameBytes;
    Channels channels ((size_t) numChannels, std::vector<float> (numFrames));

    // Copied with memcpy because a string's bytes are not float objects; the samples are taken in
    // the machine's own byte order.
    for (size_t i = 0; i < numFrames; ++i)
        for (size_t ch = 0; ch < channels.size(); ++ch)
            std::memcpy (&channels[ch][i], bytes.data() + (i * channels.size() + ch) * sizeof (float), sizeof (float));

    return channels;
}

// The inverse of deinterleave(). The first channel sets the frame count, so the others must be at
// least as long; play() makes them all equal.
std::string interleave (const Channels& channels)
{
    const auto numFrames = channels.empty() ? 0 : channels[0].size();
    std::string bytes (numFrames * channels.size() * sizeof (float), '\0');

    for (size_t i = 0; i < numFrames; ++i)
        for (size_t ch = 0; ch < channels.size(); ++ch)
            std::memcpy (bytes.data() + (i * channels.size() + ch) * sizeof (float), &channels[ch][i], sizeof (float));

    return bytes;
}

// Gives the restore's outcome as text for the log line in play(); a failed restore is reported
// there and playing goes on.
const char* statusName (LV2_State_Status status)
{
    switch (status)
    {
    case LV2_STATE_SUCCESS:
        return "success";
    case LV2_STATE_ERR_BAD_TYPE:
        return "bad type";
    case LV2_STATE_ERR_BAD_FLAGS:
        return "bad flags";
    case LV2_STATE_ERR_NO_FEATURE:
        return "no feature";
    case LV2_STATE_ERR_NO_PROPERTY:
        return "no property";
    case LV2_STATE_ERR_NO_SPACE:
        return "no space";
    default:
        return "unknown error";
    }
}

/** Plays the whole input in the given block lengths, restoring a state between two blocks
    when asked to; the latency is read from the first block's run, as a DAW reads it.
*/
Channels play (dravik::LilvHost::Instance& instance, const std::string& name, const Channels& input,
               const std::vector<int>& blocks, const std::string& bypass,
               const std::optional<std::pair<int, dravik::Lv2SavedState>>& restore,
               const std::vector<Options::Event>& events = {})
{
    const auto numFrames = (int) input[0].size();
    // Sized for the whole signal up front, so the pointers handed to each run stay valid and
    // blocks are written straight into place.
    Channels output ((size_t) instance.getNumOutputs(), std::vector<float> ((size_t) numFrames));
    std::vector<const float*> in (input.size());
    std::vector<float*> out (output.size());

    // start counts samples and block counts runs. With 1000 samples and lengths 512,64 the runs
    // are 512, 64 and 424, the last one cut to what remains.
    for (int start = 0, block = 0; start < numFrames; ++block)
    {
        // Comes before the block's events and audio, so a restore at block 0 takes place before
        // the instance has run at all.
        if (restore.has_value() && restore->first == block)
            std::cout << name << ": restore at block " << block << ": "
                      << statusName (instance.restore (restore->second)) << std::endl;

        const auto length = std::min (blocks[(size_t) block % blocks.size()], numFrames - start);

        for (const auto& event : events)
        {
            if (event.block != block)
                continue;

            // isControl is tested first, then whether there are MIDI bytes; what is left is a
            // parameter. A MIDI frame beyond the block moves to its last sample, 100 becoming 63
            // in a block of 64. length is at least 1 here, so the subtraction cannot wrap.
            if (event.isControl)
                instance.setControl (event.uri, event.value);
            else if (event.midi.empty())
                instance.setParameter (event.uri, event.value);
            else
                instance.sendMidi (std::min (event.frame, (uint32_t) length - 1), event.midi);
        }

        for (size_t ch = 0; ch < in.size(); ++ch)
            in[ch] = input[ch].data() + start;

        for (size_t ch = 0; ch < out.size(); ++ch)
            out[ch] = output[ch].data() + start;

        // The pattern repeats over the blocks: with "01", block 3 takes character 3 % 2 = 1 and is
        // bypassed.
        if (bypass != "0")
            instance.setBypassed (bypass[(size_t) block % bypass.size()] == '1');

        instance.run (in.data(), out.data(), length);

        if (block == 0)
            std::cout << name << ": latency " << instance.getLatency() << std::endl;

        start += length;
    }

    return output;
}

void run (const Options& options)
{
    dravik::LilvHost host (options.bundle, options.plugin, options.rate, options.maxBlock);

    if (options.listPresets)
    {
        for (const auto& line : host.listPresets())
            std::cout << line << std::endl;

        return;
    }

    const auto played = host.instantiate();

    // Comes before the settings and controls below, so values given on the command line are
    // applied on top of the preset.
    if (! options.preset.empty())
        played->restorePreset (options.preset);

    // Must precede deinterleave(), which divides by the number of input channels.
    if (played->getNumInputs() == 0 || played->getNumOutputs() == 0)
        fail ("the plug-in has no audio input or output");

    const auto input = deinterleave (readFile (options.input), played->getNumInputs());

    // Only queued here; the messages go out with the first block that play() runs.
    for (const auto& [uri, value] : options.settings)
        played->setParameter (uri, value);

    for (const auto& [symbol, value] : options.controls)
        played->setControl (symbol, value);

    if (options.songTempo > 0.0)
        played->playSong (options.songTempo, options.songInWholeBeats);

    // The state file is read and parsed before playing starts, so an unreadable one stops the
    // program before it writes output.
    std::optional<std::pair<int, dravik::Lv2SavedState>> restore;

    if (options.restore.has_value())
        restore = { options.restore->first, dravik::Lv2SavedState::fromText (readFile (options.restore->second)) };

    const auto folder = options.output + "/";
    writeFile (folder + "played.f32",
               interleave (play (*played, "played", input, options.blocks, options.bypass, restore, options.events)));
    // Saved after the whole signal has played, so changes made by events along the way are part of
    // what the second instance receives.
    const auto saved = played->save();
    writeFile (folder + "played.state", saved.toText());

    // A fresh instance beside the first, given its state before it runs.
    const auto restored = host.instantiate();
    // Gets the state at block 0 but no preset, settings, controls, song or events, so what it
    // knows of them has to come from the saved state. Input, block lengths and bypass pattern
    // match the first pass.
    writeFile (folder + "restored.f32", interleave (play (*restored, "restored", input, options.blocks, options.bypass,
                                                          std::pair<int, dravik::Lv2SavedState> { 0, saved })));
    writeFile (folder + "restored.state", restored->save().toText());

    // A pedalboard runs the plug-in without a display, often without X installed at all.
    if (options.reportX11)
    {
        // Linux lists the files mapped into the process here. Both instances are still alive at
        // this point, so libraries the plug-in brought in are still listed.
        const auto maps = readFile ("/proc/self/maps");
        std::cout << "X11 client library loaded: " << (maps.find ("libX11.so") != std::string::npos ? "yes" : "no")
                  << std::endl;
    }
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        // parse() finishes before run() starts, so a bad command line fails before the bundle is
        // loaded.
        run (parse (argc, argv));
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "dravik_lilv_host: " << e.what() << std::endl;

        if (argc < 2)
            std::cerr << usage;

        return 1;
    }
}

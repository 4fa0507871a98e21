/*
 * Turns a command line into one of two jobs: rendering an audio file through a hosted VST3 plug-in
 * into a WAV, or drawing a PNG of how that plug-in measures. The arguments become an Options
 * value, which picks the job and steers it. A render opens the input first, because the plug-in is
 * loaded at the file's sample rate; then come the preset, the single settings, the block-by-block
 * render and the write. Problems detected on the way are thrown as a Problem, which main prints
 * and turns into the exit code.
 */
#include "tools/BundleHost.h"
#include "tools/OfflineRender.h"
#include "tools/RenderPreset.h"
#include "tools/ResponsePlots.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace
{
constexpr const char* usage =
    "usage: dravik-render IN OUT [--preset NAME|FILE] [--set ID=VALUE]... [--pedal T:P[,T:P]...] [--block N]\n"
    "                     [--bpm N] [--float] [--plugin PATH] [--quiet]\n"
    "       dravik-render --plot-response|--plot-shush|--plot-electronics|--plot-drivers OUT.png [--plugin PATH]";

// Unscoped, so a member converts to the int that run and main return; the numbers are what the
// calling shell sees.
enum ExitCode
{
    success = 0,
    failure = 1, // something went wrong while working
    badUsage = 2 // the command line itself is wrong
};

/** Ends the program with one line naming the problem. */
struct Problem
{
    ExitCode code;
    juce::String message;
};

struct Options
{
    // A plot leaves input as an empty File. An empty plugin means no --plugin was given, and
    // parseArguments then fills it from installedPlugin.
    juce::File input, output, plugin;
    juce::String preset; // a factory or user preset's name, or a preset file, loaded before the settings
    std::vector<std::pair<juce::String, juce::String>> settings;
    std::vector<dravik::PedalPoint> pedal;
    int blockSize = 64; // small enough that a pedal sweep moves smoothly
    double bpm = 120.0; // the song's tempo, for a sweep synced to it
    bool floatOutput = false;
    bool quiet = false;
    // Empty means a render. Otherwise it holds what follows "--plot-" in the option, so
    // --plot-drivers stores "drivers".
    juce::String plot; // "response", "shush" or "electronics": draw that picture instead
};

// Turns "0:0,1.5:1" into the points {0 s, 0} and {1.5 s, 1}, between which the pedal rises
// linearly, reaching 0.5 at 0.75 s. Points stay in the order typed, and an item that breaks the
// rules ends the program instead of being skipped.
std::vector<dravik::PedalPoint> parsePedal (const juce::String& text)
{
    std::vector<dravik::PedalPoint> points;

    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto time = item.upToFirstOccurrenceOf (":", false, false).trim();
        const auto position = item.fromFirstOccurrenceOf (":", false, false).trim();

        // The allowed characters leave out the minus sign, so negative times and positions are
        // refused here and only the upper limit of a position needs its own test. The isEmpty
        // tests are needed because containsOnly accepts an empty string.
        if (! item.contains (":") || ! time.containsOnly ("0123456789.") || time.isEmpty() ||
            ! position.containsOnly ("0123456789.") || position.isEmpty())
            throw Problem { badUsage, "--pedal takes T:P pairs such as 0:0,1.5:1, not \"" + item + "\"" };

        const auto p = position.getFloatValue();
        if (p > 1.0f)
            throw Problem { badUsage, "a pedal position lies between 0 and 1, not " + position };

        // Keeps the list sorted by time for the interpolation between neighbours. Two points at
        // the same time pass.
        if (! points.empty() && time.getDoubleValue() < points.back().seconds)
            throw Problem { badUsage, "--pedal times must not go backwards" };

        points.push_back ({ time.getDoubleValue(), p });
    }

    return points;
}

/** The installed VST3 bundle a host would load: the first one found where hosts search, in their
    order, so a user's own copy stands in for the system's (the packages install into /usr/lib/vst3,
    the portable archive into ~/.vst3 or /usr/local/lib/vst3).
*/
juce::File installedPlugin()
{
    const juce::File candidates[] {
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Dravik Orrel.vst3"),
        juce::File ("/usr/lib/vst3/Dravik Orrel.vst3"), juce::File ("/usr/local/lib/vst3/Dravik Orrel.vst3")
    };

    for (const auto& candidate : candidates)
        if (candidate.isDirectory())
            return candidate;

    // With no bundle installed, the user's own path is still returned, so the failed load can name
    // a concrete place in its message.
    return candidates[0];
}

// Reads the arguments from left to right; options and file names may be mixed. A repeated option
// replaces its earlier value, except --set, which adds to the list. Only the form of the values is
// checked here, since parameter names and their ranges need the loaded plug-in.
Options parseArguments (const juce::StringArray& args)
{
    Options options;
    juce::StringArray files;
    const auto here = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the following argument as the value and moves i past it, so the loop doesn't read
        // it again as an option. The value is taken as it stands, even when it begins with a dash.
        const auto next = [&]
        {
            if (i + 1 >= args.size())
                throw Problem { badUsage, arg + " needs a value" };
            return args[++i];
        };

        if (arg == "--set")
        {
            const auto setting = next();
            if (! setting.contains ("="))
                throw Problem { badUsage, "--set takes ID=VALUE, not \"" + setting + "\"" };
            // Splits at the first "=", so the value itself may contain more of them.
            options.settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           setting.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg == "--preset")
            options.preset = next();
        else if (arg == "--pedal")
            options.pedal = parsePedal (next());
        else if (arg == "--block")
        {
            const auto text = next();
            options.blockSize = text.getIntValue();
            // Empty text passes containsOnly but reads as 0, so the lower limit refuses it.
            if (! text.containsOnly ("0123456789") || options.blockSize < 1 || options.blockSize > 65536)
                throw Problem { badUsage, "--block takes a block size from 1 to 65536, not \"" + text + "\"" };
        }
        else if (arg == "--bpm")
        {
            const auto text = next();
            options.bpm = text.getDoubleValue();
            if (! text.containsOnly ("0123456789.") || text.isEmpty() || options.bpm < 20.0 || options.bpm > 999.0)
                throw Problem { badUsage, "--bpm takes a tempo from 20 to 999, not \"" + text + "\"" };
        }
        else if (arg == "--plugin")
            options.plugin = here.getChildFile (next());
        else if (arg == "--float")
            options.floatOutput = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--plot-response" || arg == "--plot-shush" || arg == "--plot-electronics" ||
                 arg == "--plot-drivers")
        {
            options.plot = arg.fromFirstOccurrenceOf ("--plot-", false, false);
            // The picture's path joins the file names, which lets one count and one output rule
            // below serve both jobs.
            files.add (next());
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw Problem { badUsage, "unknown option " + arg };
        else
            files.add (arg);
    }

    // A render needs IN and OUT, a plot just its OUT.png, so a stray file name beside a plot
    // option is refused too.
    if (files.size() != (options.plot.isEmpty() ? 2 : 1))
        throw Problem { badUsage, juce::String (usage) };

    options.input = options.plot.isEmpty() ? here.getChildFile (files[0]) : juce::File();
    // The last name is the output in both jobs: the second of two for a render, the only one for a
    // plot.
    options.output = here.getChildFile (files[files.size() - 1]);

    if (options.plugin == juce::File())
        options.plugin = installedPlugin();

    return options;
}

// The returned reader owns its open file stream, so it outlives the format manager created here.
std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
{
    if (! file.existsAsFile())
        throw Problem { failure, "no input file " + file.getFullPathName() };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        throw Problem { failure, "cannot read " + file.getFullPathName() + " as WAV, AIFF or FLAC audio" };

    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Problem { failure, file.getFileName() + " has " + juce::String (reader->numChannels) +
                                     " channels; the plug-in takes mono or stereo" };

    return reader;
}

// Applies the settings in command-line order, so the later of two for the same parameter wins. The
// first bad one throws, which ends the program before anything is rendered.
void applySettings (juce::AudioPluginInstance& instance, const Options& options)
{
    for (const auto& [idOrName, text] : options.settings)
    {
        auto* parameter = dravik::findParameter (instance, idOrName);
        if (parameter == nullptr)
            throw Problem { badUsage, "unknown parameter \"" + idOrName + "\"" };

        const auto value = dravik::parseParameterValue (*parameter, text);
        // A negative result marks text the parameter doesn't accept; valid results are normalised
        // from 0 to 1, the range setValueNotifyingHost expects. The message shows both ends of the
        // range in the plug-in's own wording.
        if (value < 0.0f)
            throw Problem { badUsage, "\"" + text + "\" is not a value of " + parameter->getName (64) + " (from " +
                                          parameter->getText (0.0f, 64) + " to " + parameter->getText (1.0f, 64) +
                                          ")" };

        parameter->setValueNotifyingHost (value);
    }
}

/** A progress line on a terminal: per cent, speed as a multiple of real time, time left. */
class ProgressBar
{
public:
    ProgressBar (bool show, double seconds)
        : visible (show)
        , audioSeconds (seconds)
    {
    }

    void update (double fraction)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Redraws at most about ten times a second, however small the blocks are, but lets the
        // final call through so the bar ends full.
        if (! visible || (now - lastDraw < 100.0 && fraction < 1.0))
            return;

        lastDraw = now;
        const double elapsed = (now - started) / 1000.0;
        // For 10 s of audio half done after 0.5 s, speed is 0.5 * 10 / 0.5 = 10 times real time,
        // and the time left is 0.5 * 0.5 / 0.5 = 0.5 s. The guards avoid dividing by zero at the
        // start.
        const double speed = elapsed > 0.0 ? fraction * audioSeconds / elapsed : 0.0;
        const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        const int filled = juce::roundToInt (fraction * 30.0);

        // The carriage return draws over the previous line, and the spaces at the end cover
        // leftovers when the new text is shorter.
        std::cerr << "\r[" << juce::String::repeatedString ("#", filled)
                  << juce::String::repeatedString (" ", 30 - filled) << "] "
                  << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << " %  "
                  << juce::String (speed, 0) << "x real time  " << juce::String (left, 1) << " s left   " << std::flush;

        if (fraction >= 1.0)
            std::cerr << std::endl;
    }

private:
    bool visible;
    double audioSeconds;
    // Set when the bar is constructed, so run creates it just before rendering to keep loading
    // time out of the speed.
    double started = juce::Time::getMillisecondCounterHiRes();
    double lastDraw = 0.0;
};

void writeOutput (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, bool asFloat)
{
    // Written beside the target and moved over it only once complete: never a partial file.
    juce::TemporaryFile temporary (target);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            throw Problem { failure, "cannot write " + target.getFullPathName() };

        // JUCE's WAV writer stores 32 bits as IEEE float.
        juce::WavAudioFormat wav;
        // The writer takes ownership of the stream only on success; on failure the unique_ptr
        // still holds it and closes it. The inner scope destroys the writer, which completes the
        // file, before the temporary is moved over the target.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), asFloat ? 32 : 24, {}, 0));

        if (writer != nullptr)
            stream.release(); // the writer owns it now

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw Problem { failure, "cannot write " + target.getFullPathName() };
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw Problem { failure, "cannot write " + target.getFullPathName() };
}

int drawPlot (const Options& options)
{
    auto loaded = dravik::BundleHost::load (options.plugin);
    if (loaded.instance == nullptr)
        throw Problem { failure, "cannot load the plug-in " + options.plugin.getFullPathName() + ": " + loaded.error };

    // The drivers plot works on the instance itself, in stereo, while the others share the mono
    // measuring bench. parseArguments admits just four plot names, so the last branch can only be
    // "electronics".
    const auto image = [&]
    {
        if (options.plot == "drivers")
            return dravik::plotDrivers (*loaded.instance);

        dravik::PlugInMeasurements measurements (*loaded.instance);
        return options.plot == "response" ? dravik::plotResponse (measurements)
               : options.plot == "shush"  ? dravik::plotShush (measurements)
                                          : dravik::plotElectronics (measurements);
    }();

    if (! dravik::writePng (image, options.output))
        throw Problem { failure, "cannot write " + options.output.getFullPathName() };

    return success;
}

int run (const juce::StringArray& args)
{
    // Checked before parsing, so help appears even when the rest of the line is wrong.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage << std::endl;
        return success;
    }

    const auto options = parseArguments (args);

    // A plot leaves here, so presets, settings, pedal and tempo have no effect on it.
    if (options.plot.isNotEmpty())
        return drawPlot (options);
    auto reader = openInput (options.input);
    const auto sampleRate = reader->sampleRate;
    const auto length = (int) reader->lengthInSamples;

    auto loaded = dravik::BundleHost::load (options.plugin, sampleRate, options.blockSize);
    if (loaded.instance == nullptr)
        throw Problem { failure, "cannot load the plug-in " + options.plugin.getFullPathName() + ": " + loaded.error };

    if (options.preset.isNotEmpty())
    {
        try
        {
            dravik::RenderPreset::load (*loaded.instance, dravik::RenderPreset::find (options.preset, options.plugin));
        }
        catch (const std::runtime_error& error)
        {
            // Rethrown as a Problem because that is the type main catches.
            throw Problem { failure, error.what() };
        }
    }

    // After the preset, so that single settings override the values it loaded.
    applySettings (*loaded.instance, options);

    juce::AudioBuffer<float> input ((int) reader->numChannels, length);
    if (! reader->read (&input, 0, length, 0, true, true))
        throw Problem { failure, "cannot read " + options.input.getFullPathName() };

    // The bar goes to stderr and is drawn only on a terminal, which keeps control characters out
    // of redirected logs. 480000 samples at 48000 Hz give it 10 s.
    ProgressBar bar (! options.quiet && isatty (STDERR_FILENO) != 0, length / sampleRate);
    dravik::OfflineRender render (*loaded.instance, sampleRate, options.blockSize);
    render.setPedal (options.pedal);
    render.setTempo (options.bpm);
    const auto output = render.process (input, [&bar] (double fraction) { bar.update (fraction); });

    writeOutput (options.output, output, sampleRate, options.floatOutput);
    return success;
}
} // namespace

// Runs audio files through the installed plug-in, as a DAW renders offline.
int main (int argc, char** argv)
{
    // Declared first so that JUCE outlives the readers and plug-in instances created in run, which
    // are gone by the time a Problem is caught here.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (args);
    }
    catch (const Problem& problem)
    {
        std::cerr << "dravik-render: " << problem.message << std::endl;
        return problem.code;
    }
}

/*
 * Measures a hosted plug-in from the sound it puts out and draws the results as pictures. Impulses
 * give the voicings' frequency response, steady sines show what depends on level, and small probe
 * impulses on the right channel follow a moving pedal while the left one is played. The output
 * becomes decibels or pedal positions, which panels draw as curves on a canvas. The measurements
 * change the parameters of the instance they are given, so each plot puts them back to their
 * defaults before it sets its own.
 */
#include "tools/ResponsePlots.h"

#include "dsp/VoicingModes.h"
#include "look/Palette.h"
#include "tools/OfflineRender.h"

#include <juce_dsp/juce_dsp.h>

namespace dravik
{
namespace
{
    constexpr int blockSize = 512;
    constexpr double lowestHz = 20.0, highestHz = 20000.0;

    double toDb (double gain)
    {
        // The floor keeps the logarithm finite: silence gives -240 dB, not minus infinity.
        return 20.0 * std::log10 (std::max (gain, 1.0e-12));
    }

    // Reads channel 0 from start to the end. The divisor is at least 1, so an empty range gives 0
    // and not a division by zero.
    double rmsOf (const juce::AudioBuffer<float>& audio, int start)
    {
        double sum = 0.0;
        for (int i = start; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (0, i) * audio.getSample (0, i);
        return std::sqrt (sum / std::max (1, audio.getNumSamples() - start));
    }

    /** Frequencies spaced evenly on a logarithmic axis from 20 Hz to 20 kHz. */
    std::vector<double> logFrequencies (int count)
    {
        std::vector<double> hz;
        // Needs a count of at least 2, because count - 1 is the divisor. Each step multiplies by
        // the same ratio: with 36 points that is 1000 to the power 1/35, about 1.22.
        for (int i = 0; i < count; ++i)
            hz.push_back (lowestHz * std::pow (highestHz / lowestHz, (double) i / (count - 1)));
        return hz;
    }

    /** The curve colours, from violet (first) to lime (last). */
    juce::Colour curveColour (int index, int count)
    {
        return Palette::violetLight.interpolatedWith (Palette::accent,
                                                      count > 1 ? (float) index / (float) (count - 1) : 1.0f);
    }

    //==============================================================================
    /** One panel of a plot: axes with a grid and labels, curves, a legend. */
    class Panel
    {
    public:
        // Paints the background and title at once, then cuts the strips for title and labels off
        // the area; what is left is the plot. Bounds of 590 by 390 leave a plot of 524 by 316. A
        // logarithmic axis needs both x limits above zero. The grid comes next, then the curves,
        // then the legend, each drawn over the one before.
        Panel (juce::Graphics& graphics, juce::Rectangle<float> bounds, juce::String panelTitle, bool logX, double x0,
               double x1, double y0, double y1)
            : g (graphics)
            , area (bounds.reduced (10.0f))
            , logarithmic (logX)
            , xLow (x0)
            , xHigh (x1)
            , yLow (y0)
            , yHigh (y1)
        {
            g.setColour (Palette::panelBackground);
            g.fillRoundedRectangle (bounds.reduced (4.0f), 6.0f);
            g.setColour (Palette::textPrimary);
            g.setFont (juce::FontOptions (17.0f, juce::Font::bold));
            g.drawText (panelTitle, area.removeFromTop (24.0f), juce::Justification::centredLeft);
            area.removeFromBottom (30.0f); // the x labels and the axis title
            area.removeFromLeft (46.0f);   // the y labels
            plot = area;
        }

        // Nothing is clipped here, so the ticks have to lie within the axis ranges, or their lines
        // and labels land outside the plot.
        void grid (const std::vector<double>& xTicks, const std::vector<double>& yTicks, const juce::String& xTitle,
                   const juce::String& yTitle)
        {
            g.setFont (juce::FontOptions (13.0f));

            for (auto x : xTicks)
            {
                const auto px = xToPixel (x);
                g.setColour (Palette::outline);
                g.drawVerticalLine (juce::roundToInt (px), plot.getY(), plot.getBottom());
                g.setColour (Palette::textMuted);
                g.drawText (tickText (x), juce::Rectangle<float> (px - 30.0f, plot.getBottom() + 2.0f, 60.0f, 14.0f),
                            juce::Justification::centred);
            }

            for (auto y : yTicks)
            {
                const auto py = yToPixel (y);
                g.setColour (Palette::outline);
                g.drawHorizontalLine (juce::roundToInt (py), plot.getX(), plot.getRight());
                g.setColour (Palette::textMuted);
                g.drawText (tickText (y), juce::Rectangle<float> (plot.getX() - 46.0f, py - 7.0f, 42.0f, 14.0f),
                            juce::Justification::centredRight);
            }

            g.setColour (Palette::textMuted);
            // The tick labels reach 16 pixels below the plot and this title 29, so both fit the 30
            // pixels the constructor set aside.
            g.drawText (xTitle, juce::Rectangle<float> (plot.getX(), plot.getBottom() + 15.0f, plot.getWidth(), 14.0f),
                        juce::Justification::centred);
            g.drawText (yTitle, juce::Rectangle<float> (plot.getX() + 4.0f, plot.getY() + 2.0f, plot.getWidth(), 14.0f),
                        juce::Justification::centredLeft);
            g.setColour (Palette::outlineHover);
            g.drawRect (plot, 1.0f);
        }

        // Needs a y for every x. Values beyond the y range are held at the edge, so a curve runs
        // along the border instead of vanishing. Each labelled curve is also remembered for the
        // legend.
        void curve (const std::vector<double>& xs, const std::vector<double>& ys, juce::Colour colour,
                    const juce::String& label, bool dashed = false)
        {
            juce::Path path;
            for (size_t i = 0; i < xs.size(); ++i)
            {
                const juce::Point<float> p (xToPixel (xs[i]), yToPixel (juce::jlimit (yLow, yHigh, ys[i])));
                if (i == 0)
                    path.startNewSubPath (p);
                else
                    path.lineTo (p);
            }

            // The clip cuts off the half of the stroke that would spill over the border, and
            // points whose x lies outside the axis, since only y was limited. Saving and restoring
            // the state keeps the clip from the legend and from later panels.
            g.saveState();
            g.reduceClipRegion (plot.toNearestInt());
            g.setColour (colour);
            juce::PathStrokeType stroke (2.0f);

            if (dashed)
            {
                const float dashes[] = { 6.0f, 5.0f };
                juce::Path dashedPath;
                // This gives the outline of the dashes with the stroke's width already in it, so
                // the result is filled and not stroked again. Dashes are 6 pixels long with gaps
                // of 5.
                stroke.createDashedStroke (dashedPath, path, dashes, 2);
                g.fillPath (dashedPath);
            }
            else
            {
                g.strokePath (path, stroke);
            }
            g.restoreState();

            if (label.isNotEmpty())
                legend.push_back ({ label, colour });
        }

        // Call it after the last curve, since it lists only the labels gathered so far. The box
        // grows with them: five rows make 5 * 16 + 6 = 86 pixels. It starts 20 pixels down to
        // leave the y title readable.
        void drawLegend (bool atRight = true)
        {
            g.setFont (juce::FontOptions (13.0f));
            const float rowHeight = 16.0f, width = 124.0f;
            auto box = juce::Rectangle<float> (atRight ? plot.getRight() - width - 8.0f : plot.getX() + 8.0f,
                                               plot.getY() + 20.0f, width, rowHeight * (float) legend.size() + 6.0f);
            g.setColour (Palette::wellBackground.withAlpha (0.85f));
            g.fillRect (box);

            auto row = box.reduced (6.0f, 3.0f);
            for (const auto& [label, colour] : legend)
            {
                auto line = row.removeFromTop (rowHeight);
                g.setColour (colour);
                g.fillRect (line.removeFromLeft (16.0f).withSizeKeepingCentre (16.0f, 3.0f));
                g.setColour (Palette::textPrimary);
                g.drawText (label, line.withTrimmedLeft (6.0f), juce::Justification::centredLeft);
            }
        }

    private:
        // On a logarithmic axis equal ratios take equal widths: from 20 Hz to 20 kHz, 200 Hz lies
        // at log 10 / log 1000, a third of the way across. There x has to be above zero.
        float xToPixel (double x) const
        {
            const double t = logarithmic ? std::log (x / xLow) / std::log (xHigh / xLow) : (x - xLow) / (xHigh - xLow);
            return plot.getX() + (float) t * plot.getWidth();
        }

        // Pixels count downwards, so the value's share of the height is taken from the bottom. On
        // an axis from -12 to 24 dB, 6 dB lies at 18 / 36, halfway up.
        float yToPixel (double y) const
        {
            return plot.getBottom() - (float) ((y - yLow) / (yHigh - yLow)) * plot.getHeight();
        }

        // Whole numbers have a branch of their own because trimming zeros would turn 20.00 into
        // "20."; the trimming is meant for fractions, where 0.50 becomes 0.5 and 0.25 stays as it
        // is.
        static juce::String tickText (double v)
        {
            if (std::abs (v) >= 1000.0)
                return juce::String (v / 1000.0, 0) + "k";
            if (std::abs (v - std::round (v)) > 1.0e-9)
                return juce::String (v, 2).trimCharactersAtEnd ("0");
            return juce::String (juce::roundToInt (v));
        }

        // A reference to the canvas's graphics, so a panel must not outlive its canvas.
        juce::Graphics& g;
        juce::Rectangle<float> area, plot;
        bool logarithmic;
        double xLow, xHigh, yLow, yHigh;
        std::vector<std::pair<juce::String, juce::Colour>> legend;
    };

    const std::vector<double> frequencyTicks { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };

    /** A picture with the window's ground and a title, and the graphics that draw into it. */
    struct Canvas
    {
        Canvas (int width, int height, const juce::String& title)
            : image (juce::Image::RGB, width, height, true)
            , g (image)
        {
            g.fillAll (Palette::windowBackground);
            g.setColour (Palette::accent);
            g.setFont (juce::FontOptions (22.0f, juce::Font::bold));
            g.drawText (title, juce::Rectangle<int> (0, 6, width, 28), juce::Justification::centred);
        }

        // Has to be declared before g: members are initialised in the order of declaration, and g
        // needs a finished image to draw into.
        juce::Image image;
        juce::Graphics g;
    };
} // namespace

//==============================================================================
PlugInMeasurements::PlugInMeasurements (juce::AudioPluginInstance& i, double rate)
    : instance (i)
    , sampleRate (rate)
{
    // The answer to the layout request is not kept. run() asks the instance for its channel counts
    // instead and sizes its buffer by them.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    instance.setBusesLayout (mono);
    instance.setNonRealtime (true);
}

// Only what a host automates: behind those come the parameters that carry MIDI controllers
// into a VST3, and setting one of them would send its controller.
void PlugInMeasurements::resetParameters()
{
    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

// setValueNotifyingHost takes a normalised value from 0 to 1, so the real value goes through the
// parameter's own text conversion, which knows its range. An id that findParameter does not find
// changes nothing.
void PlugInMeasurements::set (const char* id, double realValue)
{
    if (auto* parameter = findParameter (instance, id))
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (realValue, 6)));
}

// For choices and values with a unit, written as the parameter reads them, such as "50 %". Like
// set(), it does nothing when the parameter is not found.
void PlugInMeasurements::setText (const char* id, const juce::String& text)
{
    if (auto* parameter = findParameter (instance, id))
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
}

// Plays the first channel of the input through the instance and returns as many samples as went
// in. The latency is still in the result, so a caller who needs exact timing has to take it out.
// Parameters are left as the caller set them.
juce::AudioBuffer<float> PlugInMeasurements::run (const juce::AudioBuffer<float>& input)
{
    // Preparing clears every state, so each measurement starts from silence.
    instance.prepareToPlay (sampleRate, blockSize);
    // processBlock reads its input from and writes its output to the same buffer, so there must be
    // room for the larger of the two channel counts.
    const int channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    auto audio = juce::AudioBuffer<float> (channels, input.getNumSamples());
    audio.clear();
    audio.copyFrom (0, 0, input, 0, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // Refers to the memory of audio instead of copying it, so the output replaces the input in
        // place. The last block may be shorter: 1000 samples are played as 512 and 488.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start,
                                        juce::jmin (blockSize, audio.getNumSamples() - start));
        instance.processBlock (block, midi);
    }

    instance.releaseResources();
    return audio;
}

// Starts from the defaults, so the result depends only on the voicing and position given and not
// on earlier measurements. The voicing is used as an index into voicingNames and has to be within
// it.
std::vector<float> PlugInMeasurements::impulseResponse (int voicing, float position, int length)
{
    resetParameters();
    setText ("mode", voicingNames[(size_t) voicing]);
    set ("position", position);

    // Prepared once just for the latency, which a plug-in may settle only when it learns the rate
    // and block size. run() prepares it again for the measurement.
    instance.prepareToPlay (sampleRate, blockSize);
    const int latency = instance.getLatencySamples();
    instance.releaseResources();

    // A small impulse keeps the soft limits and the drive in their linear range.
    constexpr float impulse = 0.01f;
    // The latency is added to the length so that the last sample read below, at length - 1 +
    // latency, is still inside the buffer.
    juce::AudioBuffer<float> input (1, length + latency);
    input.clear();
    input.setSample (0, 0, impulse);

    const auto output = run (input);
    std::vector<float> response ((size_t) length);
    // Skipping the latency puts the response's start at index 0, and dividing by the impulse's
    // height scales it to an impulse of 1, so that 0 dB means unchanged.
    for (int i = 0; i < length; ++i)
        response[(size_t) i] = output.getSample (0, i + latency) / impulse;
    return response;
}

// Plays a sine with the parameters as they stand and returns the level that comes out, as RMS in
// dB. The caller has to set the parameters first.
double PlugInMeasurements::sineOutputDb (double hz, double inputDb, double seconds)
{
    const int length = (int) (seconds * sampleRate);
    // inputDb is an RMS level too, and a sine's peak is the square root of 2 above its RMS: -20 dB
    // means an RMS of 0.1 and a peak of 0.141. Input and output can therefore be subtracted
    // directly.
    const double amplitude = std::sqrt (2.0) * std::pow (10.0, inputDb / 20.0);
    juce::AudioBuffer<float> input (1, length);
    for (int i = 0; i < length; ++i)
        input.setSample (0, i,
                         (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate)));

    // Only the last fifth counts, so that the onset and slow level detectors have time to settle.
    // At 48 kHz, 0.8 seconds are 38400 samples, of which the last 7680 are measured.
    return toDb (rmsOf (run (input), length - length / 5));
}

std::vector<double> responseDb (const std::vector<float>& impulseResponse, const std::vector<double>& hz,
                                double sampleRate)
{
    // Rounded up to the next power of two, so the whole response fits and zeros fill the rest:
    // 32768 samples give order 15, 50000 give 16. The response must not be empty.
    const int order = juce::roundToInt (std::ceil (std::log2 ((double) impulseResponse.size())));
    juce::dsp::FFT fft (order);
    // Twice the transform's size, because the transform works in place and needs that much room.
    std::vector<float> data ((size_t) (2 * fft.getSize()), 0.0f);
    std::copy (impulseResponse.begin(), impulseResponse.end(), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    // Between two bins the magnitude is interpolated linearly.
    std::vector<double> db;
    for (auto f : hz)
    {
        // A frequency seldom falls on a bin. At 48 kHz with 32768 points, 1000 Hz is bin 682.67,
        // so the result is a third of bin 682 and two thirds of bin 683.
        const double bin = f * fft.getSize() / sampleRate;
        const auto below = std::min ((size_t) std::floor (bin), (size_t) fft.getSize() / 2);
        const double t = bin - (double) below;
        db.push_back (toDb ((1.0 - t) * data[below] + t * data[below + 1]));
    }
    return db;
}

//==============================================================================
juce::Image plotResponse (PlugInMeasurements& m)
{
    Canvas canvas (1200, 820, "Dravik Orrel: the voicings from heel to toe");
    const auto hz = logFrequencies (300);
    const float positions[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    for (int voicing = 0; voicing < 4; ++voicing)
    {
        // Two columns and two rows: voicing 3 goes to column 1 and row 1, at x = 600 and y = 430.
        const juce::Rectangle<float> bounds (10.0f + (float) (voicing % 2) * 590.0f,
                                             40.0f + (float) (voicing / 2) * 390.0f, 590.0f, 390.0f);
        Panel panel (canvas.g, bounds,
                     voicingNames[(size_t) voicing] + juce::String (voicing == 3 ? " (300 Hz to 2 kHz)" : ""), true,
                     lowestHz, highestHz, -12.0, 24.0);
        panel.grid (frequencyTicks, { -12, -6, 0, 6, 12, 18, 24 }, "frequency (Hz)", "dB");

        for (int p = 0; p < 5; ++p)
        {
            // A power of two, so the transform needs no padding. The length sets the detail in the
            // bass: at 48 kHz the bins lie about 1.5 Hz apart, fine enough for the axis to start
            // at 20 Hz.
            const auto response = m.impulseResponse (voicing, positions[p], 32768);
            panel.curve (hz, responseDb (response, hz, m.getSampleRate()), curveColour (p, 5),
                         "pedal " + juce::String (positions[p], 2));
        }

        panel.drawLegend (false);
    }

    // An Image is a counted reference to its pixels, so they outlive the canvas.
    return canvas.image;
}

juce::Image plotShush (PlugInMeasurements& m)
{
    Canvas canvas (1200, 440, "Shush: output against input level, per band");

    struct Band
    {
        const char* name;
        double hz;
    };
    const Band bands[] = { { "low band (100 Hz)", 100.0 },
                           { "mid band (800 Hz)", 800.0 },
                           { "high band (6 kHz)", 6000.0 } };
    const double amounts[] = { 0.25, 0.5, 0.75, 1.0 };

    std::vector<double> levels;
    // Gives 31 levels. The steps are whole numbers, which a double holds exactly, so the last one
    // is -10 itself.
    for (double db = -100.0; db <= -10.0; db += 3.0)
        levels.push_back (db);

    for (int b = 0; b < 3; ++b)
    {
        const juce::Rectangle<float> bounds (10.0f + (float) b * 393.0f, 40.0f, 393.0f, 390.0f);
        Panel panel (canvas.g, bounds, bands[b].name, false, -100.0, -10.0, -130.0, -10.0);
        panel.grid ({ -100, -80, -60, -40, -20 }, { -120, -100, -80, -60, -40, -20 }, "input level (dBFS)",
                    "output level (dBFS)");

        // The rest of the chain colours each band too: its own gain, measured with Shush off,
        // is taken out so that the curves show the noise reducer alone.
        m.resetParameters();
        std::vector<double> chainGain;
        // Kept per level and not as one number, since the chain's gain may change with the level.
        // Entry i belongs to levels[i].
        for (auto level : levels)
            chainGain.push_back (m.sineOutputDb (bands[b].hz, level, 0.8) - level);

        // The diagonal where output equals input. How far a curve lies below it is the reduction
        // at that level.
        panel.curve (levels, levels, Palette::textMuted, "off", true);

        for (int a = 0; a < 4; ++a)
        {
            m.resetParameters();
            m.setText ("hush", juce::String (juce::roundToInt (amounts[a] * 100.0)) + " %");
            std::vector<double> out;
            // If -70 dB comes out at -64 with Shush off, the chain's gain is 6 dB. If it comes out
            // at -74 with Shush on, the curve shows -80, which is 10 dB of reduction.
            for (size_t i = 0; i < levels.size(); ++i)
                out.push_back (m.sineOutputDb (bands[b].hz, levels[i], 0.8) - chainGain[i]);
            panel.curve (levels, out, curveColour (a, 4), juce::String (juce::roundToInt (amounts[a] * 100.0)) + " %");
        }

        // On the left, because the curves rise to the right and leave the upper left corner free.
        panel.drawLegend (false);
    }

    return canvas.image;
}

juce::Image plotElectronics (PlugInMeasurements& m)
{
    Canvas canvas (1200, 440, "Electronics: iron, depth and presence, quiet and loud");

    struct Knob
    {
        const char* id;
        const char* name;
        double lowest, highest;
        const char* unit;
    };
    const Knob knobs[] = { { "elec_iron", "Iron", -1.0, 1.0, "" },
                           { "elec_depth", "Depth", -6.0, 6.0, " dB" },
                           { "elec_presence", "Presence", -6.0, 6.0, " dB" } };
    const double quietDb = -40.0, loudDb = -6.0;
    // Far fewer points than the voicings get, since each one is a sine run of its own: 72 for the
    // neutral curves and 432 for the knobs. Sines are used because an impulse response describes
    // only linear behaviour, and these curves compare a quiet level with a loud one.
    const auto hz = logFrequencies (36);

    // The chain's own response at each level, taken out of every curve.
    std::vector<double> neutralQuiet, neutralLoud;
    m.resetParameters();
    for (auto f : hz)
    {
        neutralQuiet.push_back (m.sineOutputDb (f, quietDb, 0.3));
        neutralLoud.push_back (m.sineOutputDb (f, loudDb, 0.3));
    }

    for (int k = 0; k < 3; ++k)
    {
        const auto& knob = knobs[k];
        const juce::Rectangle<float> bounds (10.0f + (float) k * 393.0f, 40.0f, 393.0f, 390.0f);
        Panel panel (canvas.g, bounds, knob.name, true, lowestHz, highestHz, -8.0, 8.0);
        panel.grid ({ 20, 100, 1000, 10000 }, { -8, -6, -4, -2, 0, 2, 4, 6, 8 }, "frequency (Hz)", "dB");

        int index = 0;
        // The order fixes the colours through index: highest quiet, highest loud, lowest quiet,
        // lowest loud.
        for (const auto setting : { knob.highest, knob.lowest })
        {
            for (const bool loud : { false, true })
            {
                // Also puts the previous panel's knob back, so that each curve shows one knob
                // alone.
                m.resetParameters();
                m.set (knob.id, setting);
                const auto& neutral = loud ? neutralLoud : neutralQuiet;
                std::vector<double> db;
                // The neutral run used the same frequency, level and length, so the difference is
                // what the knob adds. A knob that does nothing draws a line at 0 dB.
                for (size_t i = 0; i < hz.size(); ++i)
                    db.push_back (m.sineOutputDb (hz[i], loud ? loudDb : quietDb, 0.3) - neutral[i]);

                // Only the plus has to be added, as a negative number brings its own sign.
                const auto label = juce::String (setting > 0.0 ? "+" : "") + juce::String (setting, 0) + knob.unit +
                                   (loud ? " loud" : " quiet");
                panel.curve (hz, db, curveColour (index++, 4), label, ! loud);
            }
        }

        panel.drawLegend();
    }

    return canvas.image;
}

//==============================================================================
namespace
{
    constexpr double probeRate = 48000.0;
    constexpr int probeSpacing = 512;    // an impulse every 10.7 ms
    constexpr float probeLevel = 0.003f; // -50 dBFS: below the envelope's heel, so it never moves the pedal

    /** Runs a stereo signal through the instance as it is set, from silence, in 64-sample blocks. */
    juce::AudioBuffer<float> runStereo (juce::AudioPluginInstance& instance, juce::AudioBuffer<float> audio)
    {
        // Blocks of 64 divide the probe spacing evenly, so each impulse falls on the first sample
        // of a block.
        instance.prepareToPlay (probeRate, 64);
        juce::MidiBuffer midi;

        for (int start = 0; start < audio.getNumSamples(); start += 64)
        {
            // Two channels are taken for granted, so the instance has to be in a stereo layout, as
            // plotDrivers sets it.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                            juce::jmin (64, audio.getNumSamples() - start));
            instance.processBlock (block, midi);
        }

        instance.releaseResources();
        return audio;
    }

    /** The playing on the left, the probe's impulses on the right. */
    juce::AudioBuffer<float> withProbe (const std::vector<float>& playing)
    {
        juce::AudioBuffer<float> audio (2, (int) playing.size());
        audio.clear();
        audio.copyFrom (0, 0, playing.data(), (int) playing.size());

        // The first impulse is at sample 0, so impulse n is at n * 512. measuredPedal steps
        // through the output by the same rule.
        for (int i = 0; i < audio.getNumSamples(); i += probeSpacing)
            audio.setSample (1, i, probeLevel);

        return audio;
    }

    /** Where the right channel's response to the impulse at `start` peaks, in Hz. */
    double peakHz (const juce::AudioBuffer<float>& audio, int start, int latency)
    {
        constexpr int order = 13;
        juce::dsp::FFT fft (order);
        // Only 512 of the 8192 points are filled. The zeros behind them add no detail but set the
        // bins closer together, about 5.9 Hz instead of 94, which helps to find the peak.
        std::vector<float> data ((size_t) (2 << order), 0.0f);

        // Starts where the impulse comes out, after the latency, and stops before the next one, so
        // that two responses never share a window. Samples past the end of the audio stay zero.
        for (int i = 0; i < probeSpacing && start + latency + i < audio.getNumSamples(); ++i)
            data[(size_t) i] = audio.getSample (1, start + latency + i);

        fft.performFrequencyOnlyForwardTransform (data.data());

        const double binHz = probeRate / (double) (1 << order);
        // Bins 25 to 1024. Starting above 0 also means that the peak has a neighbour on both sides
        // for the parabola below.
        const int low = (int) (150.0 / binHz), high = (int) (6000.0 / binHz);
        int best = low;
        for (int b = low; b <= high; ++b)
            if (data[(size_t) b] > data[(size_t) best])
                best = b;

        // Between the bins, from the parabola through the peak and its neighbours.
        const double a = data[(size_t) best - 1], m = data[(size_t) best], c = data[(size_t) best + 1];
        const double denominator = a - 2.0 * m + c;
        // The offset leans towards the higher neighbour: with 0.8, 1.0 and 0.9 it is 0.5 * -0.1 /
        // -0.3, about 0.17 of a bin upwards. Three nearly equal values have no clear top, so the
        // bin itself is taken.
        const double offset = std::abs (denominator) > 1.0e-12 ? 0.5 * (a - c) / denominator : 0.0;
        return ((double) best + offset) * binHz;
    }

    /** The band-pass's peak at pedal positions from heel to toe, as "Pedal" sets them. */
    std::vector<std::pair<double, double>> pedalCalibration (juce::AudioPluginInstance& instance)
    {
        std::vector<std::pair<double, double>> table; // (peak Hz, pedal)
        // Silence on the left, so that nothing but the position parameter sets the pedal during
        // calibration.
        const std::vector<float> silence (8192, 0.0f);

        for (int step = 0; step <= 40; ++step)
        {
            const double pedal = step / 40.0;
            // The parameter has to exist, as the pointer is used unchecked. The 41 steps are 0.025
            // apart and already normalised, so they need no conversion.
            findParameter (instance, "position")->setValueNotifyingHost ((float) pedal);
            const auto out = runStereo (instance, withProbe (silence));
            // Reads a late impulse, at sample 7168, by which time the pedal has had about 149 ms
            // to settle. That still leaves 512 samples behind the window for the latency.
            table.push_back ({ peakHz (out, 8192 - 2 * probeSpacing, instance.getLatencySamples()), pedal });
        }

        // Pairs sort by their first member, the peak, and pedalForPeak relies on that rising
        // order.
        std::sort (table.begin(), table.end());
        return table;
    }

    // Turns a peak back into a pedal position along straight lines between the table's entries.
    // With 500 Hz at 0.2 and 520 Hz at 0.225, a peak of 510 Hz gives 0.2125. Peaks beyond either
    // end get that end's pedal. The table must not be empty.
    double pedalForPeak (const std::vector<std::pair<double, double>>& table, double hz)
    {
        if (hz <= table.front().first)
            return table.front().second;

        for (size_t i = 1; i < table.size(); ++i)
            if (hz <= table[i].first)
            {
                const auto& [h0, p0] = table[i - 1];
                const auto& [h1, p1] = table[i];
                return p0 + (p1 - p0) * (hz - h0) / std::max (1.0e-9, h1 - h0);
            }

        return table.back().second;
    }

    /** The pedal at each probe impulse while the instance plays `playing`. */
    std::vector<double> measuredPedal (juce::AudioPluginInstance& instance,
                                       const std::vector<std::pair<double, double>>& calibration,
                                       const std::vector<float>& playing)
    {
        const auto out = runStereo (instance, withProbe (playing));
        std::vector<double> pedal;

        // Stops one spacing early, to leave room for the latency after the last window. Entry n of
        // the result is the pedal at n * 512 samples: 3.6 seconds give 336 entries.
        for (int start = 0; start + 2 * probeSpacing <= out.getNumSamples(); start += probeSpacing)
            pedal.push_back (pedalForPeak (calibration, peakHz (out, start, instance.getLatencySamples())));

        return pedal;
    }

    /** A phrase of plucked notes: each a bright tone that dies away, with rests between. */
    std::vector<float> pluckedPhrase (double seconds)
    {
        struct Note
        {
            double at, hz, peakDb;
        };
        const Note notes[] = { { 0.20, 196.0, -8.0 },  { 0.75, 247.0, -14.0 }, { 1.10, 294.0, -20.0 },
                               { 1.35, 247.0, -12.0 }, { 1.60, 196.0, -6.0 },  { 2.80, 147.0, -10.0 } };
        std::vector<float> phrase ((size_t) (seconds * probeRate), 0.0f);

        // Each note is added on top of those before it and rings to the end of the phrase. When
        // the last one starts at 2.8 s, the one from 1.6 s has died away by about 30 dB.
        for (const auto& note : notes)
            for (size_t i = (size_t) (note.at * probeRate); i < phrase.size(); ++i)
            {
                const double t = (double) i / probeRate - note.at;
                const double w = juce::MathConstants<double>::twoPi * note.hz * t;
                const double tone = std::sin (w) + 0.5 * std::sin (2.0 * w) + 0.25 * std::sin (3.0 * w);
                // The three partials can add up to no more than 1 + 0.5 + 0.25 = 1.75, so dividing
                // by that keeps each note within its peakDb. The decay brings it to 37 percent
                // after 0.35 s.
                phrase[i] += (float) (std::pow (10.0, note.peakDb / 20.0) / 1.75 * tone * std::exp (-t / 0.35));
            }

        return phrase;
    }

    // Does for a bare instance what PlugInMeasurements::setText does, and likewise ignores a
    // parameter that is not found.
    void setByText (juce::AudioPluginInstance& instance, const char* id, const juce::String& text)
    {
        if (auto* parameter = findParameter (instance, id))
            parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }
} // namespace

juce::Image plotDrivers (juce::AudioPluginInstance& instance)
{
    // Stereo, because the left channel carries the playing and the right one the probe that
    // reveals the filter.
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    instance.setBusesLayout (stereo);
    instance.setNonRealtime (true);

    for (auto* parameter : instance.getParameters())
        if (parameter->isAutomatable())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Has to come before pedal_source is changed, since the table is only right while the position
    // parameter moves the pedal.
    const auto calibration = pedalCalibration (instance);
    const double seconds = 3.6, step = probeSpacing / probeRate;
    Canvas canvas (1200, 820, "Pedal drivers: the pedal the plug-in plays, measured from its sound");

    // The envelope, at three attack and release settings.
    {
        Panel panel (
            canvas.g, { 10.0f, 40.0f, 1180.0f, 390.0f },
            "Envelope: a plucked phrase, its level (-48 to 0 dBFS) and the pedal at three attack / release times",
            false, 0.0, seconds, 0.0, 1.0);
        panel.grid ({ 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, { 0, 0.25, 0.5, 0.75, 1 }, "time (s)", "pedal");

        // The first probes are left out: the pedal starts at the middle and takes the smoothing's
        // 20 ms to reach the heel, before the phrase begins.
        constexpr size_t firstShown = 4;
        const auto phrase = pluckedPhrase (seconds);
        std::vector<double> times, level;
        // Uses the same steps and end as measuredPedal but starts at the fifth probe, so 332 times
        // are left.
        for (size_t start = firstShown * probeSpacing; start + 2 * probeSpacing <= phrase.size(); start += probeSpacing)
        {
            float peak = 0.0f;
            for (size_t i = start; i < start + probeSpacing; ++i)
                peak = std::max (peak, std::abs (phrase[i]));
            times.push_back ((double) start / probeRate);
            // Maps -48 to 0 dBFS onto the pedal's axis from 0 to 1: a peak of -12 dBFS is drawn at
            // 0.75.
            level.push_back (juce::jlimit (0.0, 1.0, (toDb (peak) + 48.0) / 48.0));
        }
        panel.curve (times, level, Palette::textMuted, "input level", true);

        struct Times
        {
            const char *attack, *release;
        };
        const Times settings[] = { { "2", "50" }, { "10", "200" }, { "50", "1000" } };
        setByText (instance, "pedal_source", "Envelope");

        for (int k = 0; k < 3; ++k)
        {
            setByText (instance, "env_attack", settings[k].attack);
            setByText (instance, "env_release", settings[k].release);
            auto pedal = measuredPedal (instance, calibration, phrase);
            // Drops the same four probes that times left out. Without this each pedal value would
            // be drawn 43 ms late.
            pedal.erase (pedal.begin(), pedal.begin() + (long) firstShown);
            panel.curve (times, pedal, curveColour (k, 3),
                         juce::String (settings[k].attack) + " / " + settings[k].release + " ms");
        }

        panel.drawLegend();
    }

    // One cycle of each LFO shape at 1 Hz: the second cycle, once the pedal's ramp has caught up.
    {
        Panel panel (canvas.g, { 10.0f, 430.0f, 1180.0f, 390.0f }, "LFO: one cycle of each shape at 1 Hz", false, 0.0,
                     1.0, 0.0, 1.0);
        panel.grid ({ 0, 0.25, 0.5, 0.75, 1 }, { 0, 0.25, 0.5, 0.75, 1 }, "cycle", "pedal");
        setByText (instance, "pedal_source", "LFO");
        setByText (instance, "lfo_rate", "1");

        const char* shapes[] = { "Sine", "Triangle", "Random" };
        for (int k = 0; k < 3; ++k)
        {
            setByText (instance, "lfo_shape", shapes[k]);
            // Silence on the left, as the LFO needs no playing. The extra 0.1 s is needed because
            // measuredPedal stops early: with 2.0 s its last entry would be at 1.97 s, short of
            // the cycle's end.
            const auto pedal = measuredPedal (instance, calibration, std::vector<float> ((size_t) (2.1 * probeRate)));

            std::vector<double> phase, cycle;
            // At 1 Hz a second is a cycle, so t - 1 is the phase. Probes 94 to 187 fall in this
            // range.
            for (size_t i = 0; i < pedal.size(); ++i)
                if (const double t = (double) i * step; t >= 1.0 && t <= 2.0)
                {
                    phase.push_back (t - 1.0);
                    cycle.push_back (pedal[i]);
                }

            panel.curve (phase, cycle, curveColour (k, 3), shapes[k]);
        }

        panel.drawLegend();
    }

    return canvas.image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The picture is written to a temporary file that replaces the target only when it is
    // complete, so a failed write leaves an existing picture as it was.
    juce::TemporaryFile temporary (file);
    {
        // The inner block closes the stream before the file is moved over the target; otherwise
        // data could still be waiting to be written. On failure the temporary file is deleted by
        // its destructor.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr || ! juce::PNGImageFormat().writeImageToStream (image, *stream))
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace dravik

/*
 * Drives the stage with synthetic tones, noise, chords and silence, then judges both the samples
 * that come out and the band gains and low-pass cutoff it reports per channel. A test usually
 * builds a stage with its amount already set, runs audio through it in place and in blocks, and
 * reads the stage's state either from a callback after each block or at the end. Because the audio
 * is overwritten, tests that compare against the input keep a copy first. Tests share no stage,
 * but within a test the gains, filter and fade carry over from one run to the next, so the order
 * of runs matters.
 */
#include "dsp/HushStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using dravik::HushStage;
using namespace dravik::test;
using Signal = std::vector<float>;

constexpr double defaultRate = 48000.0;
// As an amplitude this is 1e-50, below the smallest positive float (about 1.4e-45). Tests also
// compare against it to tell hiss cases from silent ones.
constexpr float silenceDb = -1000.0f;

// Tones start a little way into their cycle rather than on a zero crossing.
constexpr double tonePhase = 0.3;

// Rounds rather than truncates, so that a product landing a hair under a whole number does not
// lose a sample. The release test relies on this: 1.0 s plus 0.03 s gives 48000 + 1440 samples,
// which must equal the 49440 it gets for 1.03 s.
int samplesIn (double seconds, double rate = defaultRate)
{
    return (int) std::lround (seconds * rate);
}

/** An open A chord of naive sawtooths: bright, dense playing with content up to the top. */
Signal sawChord (int numSamples, float peak, double rate)
{
    const double notesHz[] { 110.0, 164.81, 220.0 };
    Signal s ((size_t) numSamples, 0.0f);

    for (auto hz : notesHz)
        for (size_t n = 0; n < s.size(); ++n)
        {
            // The second term starts the notes at different points of their cycles: 0.11, about
            // 0.165 and 0.22.
            const double phase = std::fmod (hz * (double) n / rate + hz * 0.001, 1.0);
            // The phase lies in [0, 1), so each saw spans -1 to 1 and a third of the peak per note
            // keeps the sum within the peak.
            s[n] += peak / 3.0f * (float) (2.0 * phase - 1.0);
        }

    return s;
}

Signal join (Signal a, const Signal& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** Index of the first sample whose bits differ, or -1 when both are identical. */
int firstMismatch (const Signal& a, const Signal& b)
{
    // A difference in length counts as a mismatch at sample 0, so it can never pass for the -1 of
    // identical signals.
    if (a.size() != b.size())
        return 0;

    // Comparing bytes is stricter than == for zeros, as +0 and -0 differ, and it lets NaNs with
    // the same bits match, which == would not.
    for (size_t n = 0; n < a.size(); ++n)
        if (std::memcmp (&a[n], &b[n], sizeof (float)) != 0)
            return (int) n;

    return -1;
}

// The amount is only a target at this point: no audio has been processed, so a fade towards it
// takes place in the caller's first run.
HushStage preparedStage (double rate, float amount)
{
    HushStage stage;
    stage.prepare (rate);
    stage.setAmountTarget (amount);
    return stage;
}

/** Runs one or two channels through the stage in place, block by block, and reports
    the end of each block. */
void run (HushStage& stage, std::vector<Signal*> audio, int blockSize, const std::function<void (int)>& afterBlock = {})
{
    // The first channel sets the length, so the list must not be empty and a second channel must
    // be at least as long.
    const int total = (int) audio.front()->size();

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // Room for two channels, which is the most a caller may pass.
        float* pointers[2] {};

        for (size_t ch = 0; ch < audio.size(); ++ch)
            pointers[ch] = audio[ch]->data() + start;

        stage.process (pointers, (int) audio.size(), n);

        // The callback gets the index just past the block, so its first call for blocks of 64
        // receives 64, not 0. An empty function is skipped.
        if (afterBlock)
            afterBlock (start + n);
    }
}

void run (HushStage& stage, Signal& mono, int blockSize = 512, const std::function<void (int)>& afterBlock = {})
{
    run (stage, std::vector<Signal*> { &mono }, blockSize, afterBlock);
}

// The cutoff expected of a fully open filter: 0.45 of the rate, capped at 20 kHz. At 44.1 kHz that
// is 19845 Hz; at 48 kHz it would be 21600 Hz, so the cap applies.
float openCutoffHz (double rate)
{
    return std::min ((float) rate * 0.45f, 20000.0f);
}

// The band must be 0 to 2, as the index is not checked.
const char* bandName (int band)
{
    const char* names[] { "low", "mid", "high" };
    return names[band];
}
} // namespace

//==============================================================================
TEST (HushStage, AtZeroAfterTheFadeOutTheOutputEqualsTheInputExactly)
{
    struct Case
    {
        const char* name;
        int blockSize;
    };

    // Single samples and blocks of 37 do not line up with 16-sample chunks, so the exact
    // pass-through must not depend on how the host slices the audio.
    const Case cases[] { { "single samples", 1 }, { "odd blocks", 37 }, { "one chunk", 16 }, { "large blocks", 512 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (defaultRate, 0.0f);

        // First phase: a stage that has been at zero from the start must already be bit-exact.
        const auto idleInput = makeNoiseAtDb (samplesIn (0.2), -20.0f, 1);
        auto idle = idleInput;
        run (stage, idle, c.blockSize);
        EXPECT_EQ (firstMismatch (idle, idleInput), -1) << "an idle stage touched the audio";

        stage.setAmountTarget (1.0f);
        const auto hissInput = makeNoiseAtDb (samplesIn (0.5), -70.0f, 2);
        auto hiss = hissInput;
        run (stage, hiss, c.blockSize);
        // Only 0.4 s to 0.5 s is measured, which leaves the fade-in and the closing of the bands
        // out of the figure. Without this check, a stage that did nothing at all would pass the
        // rest of the test.
        const int lastTenth = samplesIn (0.4);
        EXPECT_LT (rmsDb (hiss, lastTenth, (int) hiss.size()), rmsDb (hissInput, lastTenth, (int) hiss.size()) - 10.0f)
            << "the stage was not working before it was turned down";

        stage.setAmountTarget (0.0f);
        auto fading = makeNoiseAtDb (samplesIn (1.0), -70.0f, 3);
        // Holds the end of the first block after which the stage reports itself idle, so with
        // 512-sample blocks it can be up to 511 samples late. If the stage never goes idle it
        // stays -1 and fails the lower bound below.
        int idleFrom = -1;
        run (stage, fading, c.blockSize,
             [&] (int end)
             {
                 if (idleFrom < 0 && ! stage.isActive())
                     idleFrom = end;
             });
        EXPECT_GT (idleFrom, samplesIn (0.1)) << "the wet path was cut rather than faded";
        EXPECT_LT (idleFrom, samplesIn (0.4)) << "the stage kept working long after it was turned down";

        const auto afterInput = makeNoiseAtDb (samplesIn (0.2), -20.0f, 4);
        auto after = afterInput;
        run (stage, after, c.blockSize);
        EXPECT_EQ (firstMismatch (after, afterInput), -1);
        EXPECT_FALSE (stage.isActive());
    }
}

TEST (HushStage, TurningUpFadesTheWetPathInOverAbout20msFromAnOpenFilter)
{
    struct Case
    {
        const char* name;
        double rate;
    };

    const Case cases[] { { "44.1 kHz", 44100.0 }, { "48 kHz", 48000.0 }, { "96 kHz", 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (c.rate, 0.05f);

        // A tone at a quarter of the rate repeats every four samples, so a window of
        // whole periods isolates it exactly; gains and filter hold still for it, and
        // the difference it shows between output and input is the wet path's share.
        const double toneHz = c.rate / 4.0;
        const auto input = makeSine (toneHz, c.rate, 0.25f, samplesIn (0.3, c.rate), tonePhase);
        auto output = input;
        // Starts above any real cutoff so that the first block replaces it.
        float lowestCutoffHz = 1.0e9f;
        float lowestGain = 1.0f;

        run (stage, output, 64,
             [&] (int)
             {
                 lowestCutoffHz = std::min (lowestCutoffHz, stage.getLowPassCutoffHz (0));
                 for (int b = 0; b < HushStage::numBands; ++b)
                     lowestGain = std::min (lowestGain, stage.getBandGain (0, b));
             });

        // About one millisecond, rounded to a multiple of four samples to hold whole periods of
        // the tone: 48 samples at 48 kHz, 44 at 44.1 kHz and 96 at 96 kHz.
        const int window = 4 * (int) std::lround (c.rate / 4000.0);
        // Correlates the change the stage made with a complex tone at a quarter of the rate, which
        // turns by a quarter circle per sample. Since n counts from the start of the signal, all
        // windows share one phase reference and can be divided by each other. The sum is not
        // normalised, as only such ratios are used.
        auto wetPart = [&] (int first)
        {
            std::complex<double> sum;
            for (int n = first; n < first + window; ++n)
                sum += (double) (output[(size_t) n] - input[(size_t) n]) *
                       std::polar (1.0, -juce::MathConstants<double>::halfPi * (double) n);
            return sum;
        };

        // The mean over the windows from 0.2 s to the end, 100 of them at 48 kHz, stands for the
        // wet path fully faded in.
        std::complex<double> settled;
        int settledWindows = 0;
        for (int first = samplesIn (0.2, c.rate); first + window <= (int) input.size();
             first += window, ++settledWindows)
            settled += wetPart (first);
        settled /= (double) settledWindows;

        // 0 means dry and 1 means as wet as the settled part. The real part keeps what is in phase
        // with the settled change.
        auto shareAt = [&] (int first) { return std::real (wetPart (first) / settled); };

        EXPECT_LT (shareAt (0), 0.05) << "the first millisecond is not dry";

        // An exponential fade reaches 1 - 1/e, about 0.632, after one time constant, so the first
        // window at that share gives the constant. The time is taken at the window's centre: a
        // window starting at sample 960 at 48 kHz counts as 20.5 ms. If no window gets there, -1
        // fails the lower bound.
        double crossingMs = -1.0;
        for (int first = 0; first + window <= samplesIn (0.1, c.rate); first += window)
            if (shareAt (first) >= 1.0 - std::exp (-1.0))
            {
                crossingMs = 1000.0 * ((double) first + 0.5 * window) / c.rate;
                break;
            }

        EXPECT_GE (crossingMs, 18.0);
        EXPECT_LE (crossingMs, 23.0);
        // An exponential with a 20 ms constant would stand at 1 - exp (-5), about 0.993, by now.
        EXPECT_GT (shareAt (samplesIn (0.1, c.rate)), 0.97);
        EXPECT_EQ (lowestGain, 1.0f) << "a band closed while the tone was playing";
        EXPECT_GT (lowestCutoffHz, 0.99f * openCutoffHz (c.rate)) << "the fade did not start from an open filter";
    }
}

TEST (HushStage, SilenceAtFullAmountClosesEachBandToItsCap)
{
    struct Case
    {
        const char* name;
        double rate;
        float noiseDb;
    };

    const Case cases[] { { "silence at 48 kHz", 48000.0, silenceDb },
                         { "-90 dB hiss at 48 kHz", 48000.0, -90.0f },
                         { "silence at 44.1 kHz", 44100.0, silenceDb },
                         { "-90 dB hiss at 96 kHz", 96000.0, -90.0f } };

    // Indexed by band, so the order must be low, mid, high.
    const float capsDb[HushStage::numBands] { -18.0f, -24.0f, -60.0f };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (c.rate, 1.0f);
        const auto input = makeNoiseAtDb (samplesIn (3.0, c.rate), c.noiseDb, 5);
        auto output = input;
        run (stage, output);

        for (int b = 0; b < HushStage::numBands; ++b)
            EXPECT_NEAR (toDb (stage.getBandGain (0, b)), capsDb[b], 0.05f) << bandName (b) << " band";

        // The log-domain glide stalls a hair above its aim once each step falls
        // under the resolution of a float.
        EXPECT_NEAR (stage.getLowPassCutoffHz (0), 1200.0f, 12.0f);

        // Silence has no level to be reduced, so only the hiss cases measure a drop.
        if (c.noiseDb > silenceDb)
        {
            const int lastSecond = samplesIn (2.0, c.rate);
            EXPECT_LT (rmsDb (output, lastSecond, (int) output.size()),
                       rmsDb (input, lastSecond, (int) input.size()) - 24.0f);
        }
    }
}

TEST (HushStage, LoudBroadbandPlayingPassesWithUnityGainsAndAnOpenTop)
{
    struct Case
    {
        const char* name;
        double rate;
        float peak;
    };

    const Case cases[] { { "loud chord at 44.1 kHz", 44100.0, 0.5f },
                         { "chord at 48 kHz", 48000.0, 0.25f },
                         { "loud chord at 96 kHz", 96000.0, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (c.rate, 1.0f);
        const auto input = sawChord (samplesIn (1.0, c.rate), c.peak, c.rate);
        auto output = input;
        // Blocks ending in the first 0.2 s are not judged, which gives the detectors time to
        // settle on the chord.
        const int settled = samplesIn (0.2, c.rate);
        float lowestGain = 1.0f;
        float lowestCutoffHz = 1.0e9f;

        run (stage, output, 64,
             [&] (int end)
             {
                 if (end < settled)
                     return;
                 lowestCutoffHz = std::min (lowestCutoffHz, stage.getLowPassCutoffHz (0));
                 for (int b = 0; b < HushStage::numBands; ++b)
                     lowestGain = std::min (lowestGain, stage.getBandGain (0, b));
             });

        // The gains must be exactly 1, while the cutoff may follow the chord down as far as 10
        // kHz. The level may then differ by 0.25 dB, or about 3 %.
        EXPECT_EQ (lowestGain, 1.0f);
        EXPECT_GE (lowestCutoffHz, 10000.0f);
        EXPECT_NEAR (rmsDb (output, settled, (int) output.size()), rmsDb (input, settled, (int) input.size()), 0.25f);
    }
}

//==============================================================================
namespace
{
/** The quietest level (dB) of a tone that keeps a band fully open at full amount. */
float openingLevelDb (int band, double toneHz)
{
    // Bisects between a level taken to close the band and one taken to open it; neither end is
    // tried. Fourteen halvings narrow the 100 dB range to about 0.006 dB.
    float closesDb = -100.0f, opensDb = 0.0f;

    for (int step = 0; step < 14; ++step)
    {
        const float probeDb = 0.5f * (closesDb + opensDb);
        // Each probe needs a new stage, as the gains and hold left by the previous tone would sway
        // the result. The band counts as open if its gain is still 1 after 0.3 s; a probe at -50
        // dB that does so moves the upper end there, and the next one is at -75 dB.
        auto stage = preparedStage (defaultRate, 1.0f);
        auto tone = makeSine (toneHz, defaultRate, fromDb (probeDb), samplesIn (0.3), tonePhase);
        run (stage, tone);
        (stage.getBandGain (0, band) >= 1.0f ? opensDb : closesDb) = probeDb;
    }

    // The upper end is returned because it is the quietest probe that did open the band, or 0 dB
    // if none did.
    return opensDb;
}

// What a band's gain did after a note ended. A start of -1 means it never fell below 1.
struct Release
{
    double startMs = -1.0; // first movement of the gain after the note stopped
    float after200msDb = 0.0f;
    float largestStep = 0.0f; // largest fall between two chunks
    float finalDb = 0.0f;
};

/** Plays a signal that stops at the given sample and follows one band's gain. */
Release followRelease (const Signal& note, int stopSample, int band)
{
    auto stage = preparedStage (defaultRate, 1.0f);
    // The silence follows the whole note, so the stop sample passed in must equal the note's
    // length.
    auto audio = join (note, Signal ((size_t) samplesIn (2.5), 0.0f));
    Release r;
    float previous = 1.0f;

    // Blocks of 16 samples sample the gain every third of a millisecond at 48 kHz.
    run (stage, audio, 16,
         [&] (int end)
         {
             const float gain = stage.getBandGain (0, band);
             const double ms = 1000.0 * (end - stopSample) / defaultRate;

             if (end > stopSample)
             {
                 // A band that was not open when the note stopped is below 1 in the first block
                 // after it, which gives about 0.33 ms. That is how the 12 ms bound in the test
                 // also catches a note that failed to open the band.
                 if (r.startMs < 0.0 && gain < 1.0f)
                     r.startMs = ms;
                 // The exact match works only because the stop and the 9600 samples of 0.2 s are
                 // both multiples of 16, so a block ends right there. Otherwise the field would
                 // stay at 0 dB.
                 if (end - stopSample == samplesIn (0.2))
                     r.after200msDb = toDb (gain);
                 r.largestStep = std::max (r.largestStep, previous - gain);
             }

             // Updated before the stop as well, so that the first step is measured from the gain
             // at the end of the note.
             previous = gain;
         });

    r.finalDb = toDb (stage.getBandGain (0, band));
    return r;
}
} // namespace

TEST (HushStage, AStoppedNoteHoldsEachBandFor12msThenReleasesToItsCap)
{
    struct Case
    {
        int band;
        double toneHz;
        float capDb;
    };

    // One tone per band, with the cap as a positive depth that is negated when compared.
    const Case cases[] { { HushStage::lowBandIndex, 200.0, 18.0f },
                         { HushStage::midBandIndex, 1000.0, 24.0f },
                         { HushStage::highBandIndex, 8000.0, 60.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (bandName (c.band));

        // Just above the threshold, the band's level drops below it within a few
        // milliseconds of the stop, so what follows is the hold.
        const float noteLevel = fromDb (openingLevelDb (c.band, c.toneHz) + 2.0f);

        const int longStop = samplesIn (1.0);
        const auto sustained =
            followRelease (makeSine (c.toneHz, defaultRate, noteLevel, longStop, tonePhase), longStop, c.band);

        // The upper bound leaves up to 8 ms beyond the hold for the detector to fall below the
        // threshold.
        EXPECT_GE (sustained.startMs, 12.0) << "the band let go before its hold";
        EXPECT_LE (sustained.startMs, 20.0) << "the band held on too long";
        EXPECT_LT (sustained.largestStep, 0.01f) << "the release jumped";
        EXPECT_NEAR (sustained.finalDb, -c.capDb, 0.1f);

        // A short blip after a long silence lets go faster than a note that has
        // held the band open, as the detector's level falls alike in both.
        const int blipStop = samplesIn (1.03);
        // The leading second of silence lets the band close, so the 30 ms tone has to open it
        // again.
        const auto blipNote = join (Signal ((size_t) samplesIn (1.0), 0.0f),
                                    makeSine (c.toneHz, defaultRate, noteLevel, samplesIn (0.03), tonePhase));
        const auto blip = followRelease (blipNote, blipStop, c.band);

        EXPECT_GE (blip.startMs, 12.0) << "the blip did not open the band";
        EXPECT_GT (sustained.after200msDb, blip.after200msDb + 3.0f)
            << "200 ms after the stop: sustained " << sustained.after200msDb << " dB, blip " << blip.after200msDb
            << " dB";
    }
}

//==============================================================================
TEST (HushStage, ANonFiniteSampleResetsOnlyItsChannel)
{
    struct Case
    {
        const char* name;
        float bad;
    };

    const Case cases[] { { "NaN", std::numeric_limits<float>::quiet_NaN() },
                         { "+inf", std::numeric_limits<float>::infinity() },
                         { "-inf", -std::numeric_limits<float>::infinity() } };

    // Inside the 512-sample block and in the middle of a 16-sample chunk (6 x 16 + 4), so there
    // are earlier samples that must stay unaffected.
    constexpr int badIndex = 100;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (defaultRate, 1.0f);
        // A second of hiss closes the bands first; on a freshly opened stage a reset would not
        // show in the gains.
        auto left = makeNoiseAtDb (samplesIn (1.0), -70.0f, 6);
        auto right = makeNoiseAtDb (samplesIn (1.0), -70.0f, 7);
        run (stage, { &left, &right }, 512);
        ASSERT_LT (stage.getBandGain (0, HushStage::highBandIndex), 0.01f) << "the hiss should have closed the band";

        // The copy continues from the same closed state and gets the same block without the bad
        // sample, which gives the reference for all that should not change.
        auto twin = stage;
        auto cleanLeft = makeNoiseAtDb (512, -70.0f, 8);
        auto cleanRight = makeNoiseAtDb (512, -70.0f, 9);
        auto badLeft = cleanLeft;
        auto badRight = cleanRight;
        badLeft[badIndex] = c.bad;

        run (stage, { &badLeft, &badRight }, 512);
        run (twin, { &cleanLeft, &cleanRight }, 512);

        EXPECT_EQ (firstMismatch (badRight, cleanRight), -1) << "the other channel was disturbed";
        // Samples before the bad one must match the twin's. Those from it to the end of the block
        // are not judged.
        EXPECT_EQ (firstMismatch (Signal (badLeft.begin(), badLeft.begin() + badIndex),
                                  Signal (cleanLeft.begin(), cleanLeft.begin() + badIndex)),
                   -1);

        for (int b = 0; b < HushStage::numBands; ++b)
        {
            // Read 411 samples, about 8.6 ms, after the bad one. The high band was below 0.01
            // before this block, so a gain of exactly 1 shows the reset.
            EXPECT_EQ (stage.getBandGain (0, b), 1.0f) << bandName (b) << " band of the hit channel";
            EXPECT_EQ (stage.getBandGain (1, b), twin.getBandGain (1, b))
                << bandName (b) << " band of the other channel";
        }

        EXPECT_NEAR (stage.getLowPassCutoffHz (0), openCutoffHz (defaultRate), 1.0f);
        EXPECT_EQ (stage.getLowPassCutoffHz (1), twin.getLowPassCutoffHz (1));

        auto nextLeft = makeNoiseAtDb (512, -70.0f, 10);
        auto nextRight = makeNoiseAtDb (512, -70.0f, 11);
        run (stage, { &nextLeft, &nextRight }, 512);
        EXPECT_TRUE (std::all_of (nextLeft.begin(), nextLeft.end(), [] (float x) { return std::isfinite (x); }))
            << "the hit channel did not recover";
    }
}

TEST (HushStage, MonoActivationStillClearsTheSecondChannel)
{
    // A stage whose second channel was closed down by hiss, then went idle.
    auto used = preparedStage (defaultRate, 1.0f);
    auto left = makeNoiseAtDb (samplesIn (1.0), -70.0f, 12);
    auto right = makeNoiseAtDb (samplesIn (1.0), -70.0f, 13);
    run (used, { &left, &right }, 512);
    ASSERT_LT (used.getBandGain (1, HushStage::highBandIndex), 0.01f);

    // One second at zero is ample for the fade-out, and the assertion below makes sure that the
    // stage really is idle before it is turned up again.
    used.setAmountTarget (0.0f);
    run (used, { &left, &right }, 512);
    ASSERT_FALSE (used.isActive());

    auto fresh = preparedStage (defaultRate, 0.0f);

    // Both stages get the same mono noise, so the used one meets its activation with no second
    // channel present. Its second channel must be cleared all the same, or the closed gains would
    // return with the next stereo block.
    for (auto* stage : { &used, &fresh })
    {
        stage->setAmountTarget (1.0f);
        auto mono = makeNoiseAtDb (samplesIn (0.2), -70.0f, 14);
        run (*stage, mono);
    }

    for (int b = 0; b < HushStage::numBands; ++b)
        EXPECT_EQ (used.getBandGain (1, b), 1.0f) << bandName (b) << " band";

    EXPECT_NEAR (used.getLowPassCutoffHz (1), openCutoffHz (defaultRate), 1.0f);

    // Back in stereo, the second channel starts exactly as on a stage that never used it.
    Signal outputs[2][2];

    // The noise is made with the same arguments for both stages, so any difference in the second
    // channel comes from state left over in the used one.
    for (int s = 0; s < 2; ++s)
    {
        outputs[s][0] = makeNoiseAtDb (samplesIn (0.2), -70.0f, 15);
        outputs[s][1] = makeNoiseAtDb (samplesIn (0.2), -70.0f, 16);
        run (s == 0 ? used : fresh, { &outputs[s][0], &outputs[s][1] }, 512);
    }

    EXPECT_EQ (firstMismatch (outputs[0][1], outputs[1][1]), -1);
}

TEST (HushStage, TheOpenCutoffFollowsTheRateAndNonPositiveRatesRunAs48kHz)
{
    struct Case
    {
        const char* name;
        double rate;
        double runsAs;
        float openHz;
    };

    // The negative rate must not be taken by its magnitude: 44100 Hz would open to 19845 Hz, not
    // the 20000 Hz expected here.
    const Case cases[] { { "44.1 kHz", 44100.0, 44100.0, 19845.0f },
                         { "48 kHz", 48000.0, 48000.0, 20000.0f },
                         { "96 kHz", 96000.0, 96000.0, 20000.0f },
                         { "zero", 0.0, 48000.0, 20000.0f },
                         { "negative", -44100.0, 48000.0, 20000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto stage = preparedStage (c.rate, 0.7f);
        auto reference = preparedStage (c.runsAs, 0.7f);

        EXPECT_EQ (stage.getSampleRate(), c.runsAs);
        // Read before any audio, so preparing alone must leave the filter open. The tolerance is
        // relative, about 2 Hz.
        EXPECT_NEAR (stage.getLowPassCutoffHz (0), c.openHz, 1.0e-4f * c.openHz);

        // A loud stretch followed by a quiet one takes the stage through both playing and hiss, so
        // a rate that differed inside would show in the bits. Both stages get the same samples,
        // copied before the first run overwrites them.
        auto output = join (makeNoiseAtDb (samplesIn (0.1), -20.0f, 17), makeNoiseAtDb (samplesIn (0.2), -80.0f, 18));
        auto expected = output;
        run (stage, output);
        run (reference, expected);
        EXPECT_EQ (firstMismatch (output, expected), -1);
    }
}

/*
 * Tests the response measurements and the pictures drawn from them. The first test loads the
 * plug-in in this process and compares the peaks of its impulse responses with the voicing table.
 * The second has the render tool draw each kind of plot twice through runPlot, then checks that
 * the bytes repeat, that the size is right and, by counting pixels near the palette's colours,
 * that the curves are there.
 */
#include <gtest/gtest.h>

#include "dsp/VoicingModes.h"
#include "look/Palette.h"
#include "support/Signals.h"
#include "tools/BundleHost.h"
#include "tools/ResponsePlots.h"

using namespace dravik::test;

namespace
{
// Returns an empty string for exit code 0 and otherwise what the tool printed, so comparing with
// an empty string puts the tool's own message into the test report.
juce::String runPlot (const juce::String& kind, const juce::File& png)
{
    juce::ChildProcess tool;
    if (! tool.start (juce::StringArray { DRAVIK_RENDER_TOOL, "--plot-" + kind, png.getFullPathName(), "--plugin",
                                          DRAVIK_BUNDLE_PATH }))
        return "could not start";

    // Draining the output before waiting keeps a talkative tool from blocking on a full pipe.
    const auto output = tool.readAllProcessOutput();
    tool.waitForProcessToFinish (120000);
    return tool.getExitCode() == 0 ? juce::String() : output;
}

// Allows each of red, green and blue to be off by up to 24 of 255, which takes in slightly blended
// pixels of a line: 200 against 224 matches, 225 does not. Alpha is not compared.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= 24 &&
           std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 24 &&
           std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 24;
}

/** How many pixels of a colour lie in an area of a picture. */
int pixelsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int count = 0;
    // The right and bottom edges are exclusive, so a 300 by 300 area looks at exactly 90000
    // pixels.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += near (image.getPixelAt (x, y), colour) ? 1 : 0;
    return count;
}
} // namespace

TEST (ResponsePlots, EachVoicingPeaksAtItsHeelAndToeThroughThePlugIn)
{
    auto loaded = dravik::BundleHost::load (juce::File (DRAVIK_BUNDLE_PATH));
    ASSERT_NE (loaded.instance, nullptr) << loaded.error;
    dravik::PlugInMeasurements measurements (*loaded.instance);
    const auto rate = measurements.getSampleRate();

    // The index selects the table row, its name and the voicing to measure alike, so their order
    // must agree.
    for (int voicing = 0; voicing < 4; ++voicing)
    {
        const auto& row = dravik::voicingModes[(size_t) voicing];
        // Position 0 is the heel and 1 the toe.
        const auto heel = measurements.impulseResponse (voicing, 0.0f, 8192);
        const auto toe = measurements.impulseResponse (voicing, 1.0f, 8192);

        // Dividing by the expected frequency makes the tolerance relative: 5 % of a 400 Hz peak
        // would allow 380 to 420 Hz.
        EXPECT_NEAR (peakFrequency (heel, rate) / row.lowHz, 1.0, 0.05) << dravik::voicingNames[(size_t) voicing];
        EXPECT_NEAR (peakFrequency (toe, rate) / row.highHz, 1.0, 0.05) << dravik::voicingNames[(size_t) voicing];
    }
}

TEST (ResponsePlots, PicturesHaveTheirSizeShowTheirCurvesAndRepeatToTheByte)
{
    struct Case
    {
        const char* kind;
        int width, height;
        juce::Rectangle<int> panel; // where the first panel's curves are drawn
    };

    // Panels are x, y, width and height in pixels: the first covers x from 90 to 579 and y from 80
    // to 379. A change of the plot's layout has to be followed here.
    const Case cases[] = {
        { "response", 1200, 820, { 90, 80, 490, 300 } },
        { "shush", 1200, 440, { 80, 80, 300, 300 } },
        { "electronics", 1200, 440, { 80, 80, 300, 300 } },
    };

    for (const auto& c : cases)
    {
        const juce::TemporaryFile first (".png"), second (".png");
        ASSERT_EQ (runPlot (c.kind, first.getFile()), juce::String()) << c.kind;
        ASSERT_EQ (runPlot (c.kind, second.getFile()), juce::String()) << c.kind;

        juce::MemoryBlock a, b;
        first.getFile().loadFileAsData (a);
        second.getFile().loadFileAsData (b);
        // Equal bytes mean that nothing varying from run to run gets into the file.
        EXPECT_TRUE (a == b) << c.kind << ": two runs wrote different bytes";

        const auto image = juce::ImageFileFormat::loadFrom (first.getFile());
        ASSERT_TRUE (image.isValid()) << c.kind;
        EXPECT_EQ (image.getWidth(), c.width) << c.kind;
        EXPECT_EQ (image.getHeight(), c.height) << c.kind;

        // The first curve is drawn violet, the last lime, over the dark panel.
        EXPECT_GT (pixelsOf (image, c.panel, dravik::Palette::violetLight), 100) << c.kind;
        EXPECT_GT (pixelsOf (image, c.panel, dravik::Palette::accent), 100) << c.kind;
        // A point in the top left corner, outside every panel listed above, shows the background
        // alone.
        EXPECT_TRUE (near (image.getPixelAt (3, 3), dravik::Palette::windowBackground)) << c.kind;
    }
}

/*
 * Checks the built plug-in's editor window through the shared probes: its layout at normal and
 * zoomed sizes, zooming from the menu, and a host's scale against the same zoom.
 */
#include "support/EditorWindowProbes.h"

TEST (EditorWindow, ShowsTheTitleTheMeterAndTheKnobsWhereTheyBelong)
{
    dravik::test::expectEditorWindowAsDesigned (DRAVIK_BUNDLE_PATH);
}

TEST (EditorWindow, AZoomedWindowIsLargerWithEverythingInItsScaledPlace)
{
    for (const auto percent : { 150, 200 })
        dravik::test::expectEditorWindowAsDesigned (DRAVIK_BUNDLE_PATH, percent);
}

TEST (EditorWindow, ZoomsFromItsMenuAndTheHostsWindowFollows)
{
    dravik::test::expectZoomFromTheMenu (DRAVIK_BUNDLE_PATH);
}

TEST (EditorWindow, AHostScaleOfTwoDrawsWhatAZoomOfTwoHundredPercentDraws)
{
    juce::String zoomLog, scaleLog;
    const auto zoomed = dravik::test::shootZoomedEditorWindow (DRAVIK_BUNDLE_PATH, 200, 1.0f, zoomLog);
    const auto hostScaled = dravik::test::shootZoomedEditorWindow (DRAVIK_BUNDLE_PATH, 100, 2.0f, scaleLog);

    ASSERT_TRUE (zoomed.isValid()) << zoomLog;
    ASSERT_TRUE (hostScaled.isValid()) << scaleLog;
    // The loop below reads both images at the first one's coordinates, so the sizes must match.
    ASSERT_EQ (hostScaled.getBounds(), zoomed.getBounds());

    int differing = 0;

    for (int y = 0; y < zoomed.getHeight(); ++y)
        for (int x = 0; x < zoomed.getWidth(); ++x)
            differing += zoomed.getPixelAt (x, y) == hostScaled.getPixelAt (x, y) ? 0 : 1;

    // Fewer than one pixel in a thousand may differ: an image of 1000 by 600 passes with up to
    // 599.
    EXPECT_LT (differing, zoomed.getWidth() * zoomed.getHeight() / 1000) << differing << " pixels differ";
}

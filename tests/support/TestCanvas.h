#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <string>

namespace dravik::test
{
/** A transparent ARGB image drawn at a whole-number scale and probed in the
    drawing's own coordinates. Scaling up lets sub-pixel geometry (a half-pixel
    border, a 1.6-pixel stroke) land on whole pixels that are fully covered, so
    a probe reads a colour without any antialiasing in it.
*/
struct TestCanvas
{
    explicit TestCanvas (int width, int height, int scaleToUse = 1)
        : scale (scaleToUse)
        , image (juce::Image::ARGB, width * scaleToUse, height * scaleToUse, true, juce::SoftwareImageType())
        , g (image)
    {
        g.addTransform (juce::AffineTransform::scale ((float) scale));
    }

    /** The pixel that contains the point (x, y) of the drawing. */
    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt ((int) std::floor (x * (float) scale), (int) std::floor (y * (float) scale));
    }

    /** The pixel at radius r and angle a (radians clockwise from 12 o'clock) around (cx, cy). */
    juce::Colour atPolar (float cx, float cy, float angle, float radius) const
    {
        return at (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
    }

    const int scale;
    juce::Image image;
    juce::Graphics g;
};

/** What the renderer leaves on a transparent pixel that it covers fully with
    each of these colours in turn: the expected colour of a probe where
    translucent layers overlap.
*/
inline juce::Colour layered (std::initializer_list<juce::Colour> layers)
{
    juce::Image pixel (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    {
        juce::Graphics g (pixel);

        for (auto colour : layers)
        {
            g.setColour (colour);
            g.fillAll();
        }
    }
    return pixel.getPixelAt (0, 0);
}

/** The ARGB word as hex, so that a failed comparison shows readable colours. */
inline std::string hex (juce::Colour colour)
{
    return juce::String::toHexString ((juce::int64) colour.getARGB()).paddedLeft ('0', 8).toStdString();
}

inline const juce::Colour transparent { 0x00000000 };

/** The most solid pixel in a column range, or transparent when the range has
    no ink: how drawn text came out, whatever the typeface. Searching a scaled
    canvas finds pixels that lie wholly inside a glyph's stroke.
*/
inline juce::Colour mostSolidPixel (const juce::Image& image, int fromColumn = 0)
{
    juce::Colour most = transparent;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = fromColumn; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > most.getAlpha())
                most = image.getPixelAt (x, y);

    return most;
}

/** The leftmost column at or after fromColumn that has any ink, or -1. */
inline int firstInkColumn (const juce::Image& image, int fromColumn)
{
    for (int x = fromColumn; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return x;

    return -1;
}

/** How many separate bands of rows carry ink: the number of lines of text. */
inline int inkBands (const juce::Image& image)
{
    int bands = 0;
    bool inBand = false;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool rowHasInk = false;

        for (int x = 0; x < image.getWidth() && ! rowHasInk; ++x)
            rowHasInk = image.getPixelAt (x, y).getAlpha() != 0;

        if (rowHasInk && ! inBand)
            ++bands;

        inBand = rowHasInk;
    }

    return bands;
}
} // namespace dravik::test

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The plug-in's colours: a dark ground, lime for what the player acts on and
    violet for what is switched on. The look-and-feel and the editor's own
    painting share these, so a control and the window around it always match.
    All are opaque.
*/
namespace dravik::Palette
{
inline const juce::Colour windowBackground { 0xff0b0c0e };
inline const juce::Colour panelBackground { 0xff121317 };
inline const juce::Colour wellBackground { 0xff060709 };
inline const juce::Colour controlBackground { 0xff191b20 };
inline const juce::Colour controlHover { 0xff20232a };
inline const juce::Colour outline { 0xff2f333c };
inline const juce::Colour outlineHover { 0xff3c414c };
inline const juce::Colour textPrimary { 0xffd6dae0 };
inline const juce::Colour textMuted { 0xff7c828c };
inline const juce::Colour accent { 0xffb6ff1a };
inline const juce::Colour accentDim { 0xff556b2a };
inline const juce::Colour violet { 0xff8a2be2 };
inline const juce::Colour violetLight { 0xffb07bff };
inline const juce::Colour violetDim { 0xff5a4a78 };
} // namespace dravik::Palette

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik
{
/** The parameters of the effect, in the order hosts list them: the original fifteen, the
    pedal drivers, then engaging. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** The voicing names, in the order of the "mode" choice. */
juce::StringArray voicingChoices();

/** The choices of the pedal drivers' parameters, in their order. */
juce::StringArray pedalSourceChoices();
juce::StringArray envelopeDirectionChoices();
juce::StringArray lfoSyncChoices();
juce::StringArray lfoShapeChoices();
juce::StringArray engageModeChoices();

/** The value texts that some parameters show instead of the framework's default. */
juce::String hertzText (float value, int maximumLength);
juce::String decibelText (float value, int maximumLength);
juce::String twoDecimalText (float value, int maximumLength);
juce::String percentText (float value, int maximumLength);
juce::String millisecondText (float value, int maximumLength);
juce::String rateText (float value, int maximumLength);

/** Reads typed text back as a number, as the framework does, for every float parameter but these: */
float numberValue (const juce::String& text);

/** Reads typed text back for the parameters that show percentText: the number is a percentage. */
float percentValue (const juce::String& text);

/** The text with an exponent of more than three digits read as 999, which the framework's
    number reader cannot take ("1e99999999999"); any other text as it is.
*/
juce::String withExponentInRange (const juce::String& text);
} // namespace dravik

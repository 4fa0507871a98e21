#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik
{
// What a saved state's text must be before the plug-in reads it. The plug-in never writes
// what these turn away or tidy; a damaged or foreign state may hold anything.

/** Whether the bytes are well-formed UTF-8: every sequence complete, neither overlong nor a
    surrogate nor beyond U+10FFFF. */
bool isWellFormedUtf8 (const unsigned char* bytes, int numBytes);

/** Whether a saved state's text (after its eight-byte header) is well-formed UTF-8. */
bool holdsWellFormedText (const void* data, int sizeInBytes);

/** Whether text declares a document type (in any letter case), which could define entities
    for the XML reader to expand: a preset, a settings file or a saved state's text. */
bool textDeclaresDocumentType (const char* text, size_t numBytes);

/** Whether a saved state's text (after its eight-byte header) declares a document type. */
bool declaresDocumentType (const void* data, int sizeInBytes);

/** Drops what the state tree cannot hold: text between elements, and all but the first of
    two attributes with one name. */
void tidyForTheTree (juce::XmlElement& element);

/** Drops each parameter value that is no number, so that the parameter takes its default,
    and shortens an exponent too long for the framework's number reader. */
void dropUnreadableValues (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters);
} // namespace dravik

/*
 * Reduces a saved processor state to the text of its root, with the parameters taken out.
 */
#include "lv2/Lv2State.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace dravik::lv2
{
juce::String stateTextWithoutParameters (const juce::MemoryBlock& savedState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedState.getData(), (int) savedState.getSize());

    if (xml == nullptr)
        return {};

    // Only the root's direct children go; a PARAM nested deeper stays.
    xml->deleteAllChildElementsWithTagName ("PARAM");
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace dravik::lv2

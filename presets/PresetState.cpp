/*
 * Builds complete preset trees and moves them into and out of a processor. fromFactory and
 * fromSaved both call treeOf, which makes one child per ranged parameter, and then rememberFor,
 * which adds the per-voicing memory as properties of the root. capture sends the live state
 * through fromSaved, while toHostState runs apply on the processor it is given and packs the
 * result. Trees hold real units; apply and differs compare on the 0 to 1 scale.
 */
#include "presets/PresetState.h"

#include "plugin/ModeMemory.h"
#include "plugin/ParameterIds.h"
#include "plugin/SavedStateText.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "presets/PresetFile.h"

namespace dravik
{
namespace
{
    const juce::Identifier paramType ("PARAM"), idKey ("id"), valueKey ("value");

    bool isMemoryKey (const juce::Identifier& key)
    {
        for (int mode = 0; mode < numVoicings; ++mode)
            for (const auto& slot : modeMemorySlots)
                if (key == modeMemoryKey (mode, slot.keySuffix))
                    return true;

        return false;
    }

    float defaultOf (const juce::RangedAudioParameter& parameter)
    {
        // getDefaultValue is on the 0 to 1 scale, but the trees hold real units.
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    // A value as the parameter holds it: limited to its range and snapped to its steps.
    float asHeld (const juce::RangedAudioParameter& parameter, float value)
    {
        // For a range of 0 to 10 in steps of 0.5, 3.3 becomes 3.5 and 12 becomes 10.
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
    }

    // Goes by the processor's parameters, not by the preset's: an id the plug-in does not have is
    // left out, and valueFor must answer for every id the preset lacks.
    juce::ValueTree treeOf (const juce::AudioProcessorValueTreeState& parameters,
                            const std::function<float (const juce::RangedAudioParameter&)>& valueFor)
    {
        juce::ValueTree tree (parameters.state.getType());

        for (auto* p : parameters.processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                juce::ValueTree child (paramType);
                child.setProperty (idKey, parameter->getParameterID(), nullptr);
                child.setProperty (valueKey, (double) asHeld (*parameter, valueFor (*parameter)), nullptr);
                tree.appendChild (child, nullptr);
            }

        return tree;
    }

    // Every voicing remembers the default travel and output, the preset's own its values.
    void rememberFor (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
    {
        // Read back from the tree, so the parameter children must be in it already.
        const auto ownMode = juce::roundToInt (PresetState::valueOf (tree, ids::mode, 0.0f));

        for (int mode = 0; mode < numVoicings; ++mode)
            for (const auto& slot : modeMemorySlots)
            {
                const auto& parameter = *parameters.getParameter (slot.parameterId);
                const auto value = mode == ownMode
                                       ? PresetState::valueOf (tree, slot.parameterId, defaultOf (parameter))
                                       : defaultOf (parameter);
                tree.setProperty (modeMemoryKey (mode, slot.keySuffix), (double) value, nullptr);
            }
    }
} // namespace

float PresetState::valueOf (const juce::ValueTree& preset, const juce::String& parameterId, float fallback)
{
    const auto child = preset.getChildWithProperty (idKey, parameterId);
    return child.isValid() && child.hasProperty (valueKey) ? (float) child[valueKey] : fallback;
}

juce::ValueTree PresetState::fromFactory (const FactoryPreset& preset,
                                          const juce::AudioProcessorValueTreeState& parameters)
{
    auto tree = treeOf (parameters,
                        [&preset] (const juce::RangedAudioParameter& parameter)
                        {
                            for (const auto& [id, value] : preset.settings)
                                if (parameter.getParameterID() == id)
                                    return value;

                            return defaultOf (parameter);
                        });

    rememberFor (tree, parameters);
    return tree;
}

juce::ValueTree PresetState::fromSaved (const juce::XmlElement& saved,
                                        const juce::AudioProcessorValueTreeState& parameters)
{
    juce::XmlElement tidy (saved);
    tidyForTheTree (tidy);
    auto read = juce::ValueTree::fromXml (tidy);
    dropUnreadableValues (read, parameters);

    auto tree = treeOf (parameters,
                        [&read] (const juce::RangedAudioParameter& parameter)
                        {
                            const auto value = valueOf (read, parameter.getParameterID(), defaultOf (parameter));
                            // Tested before treeOf limits the value: infinity would otherwise land
                            // at an end of the range instead of at the default.
                            return std::isfinite (value) ? value : defaultOf (parameter);
                        });

    // Fills every memory key first, so that one the file lacks, or holds as unusable text, keeps a
    // value from here.
    rememberFor (tree, parameters);

    // The memory the musician's voicings had when the preset was saved, where it is a number.
    for (int i = 0; i < read.getNumProperties(); ++i)
    {
        const auto key = read.getPropertyName (i);
        const auto& value = read[key];
        const auto text = value.toString().trim();

        // Words such as "nan" fail the character test, and a number too large for a float, such as
        // 1e39, fails the finite test.
        if (isMemoryKey (key) && text.isNotEmpty() && text.containsOnly ("0123456789.-+eE"))
            if (const auto number = (float) text.getDoubleValue(); std::isfinite (number))
                tree.setProperty (key, (double) number, nullptr);
    }

    return tree;
}

juce::ValueTree PresetState::capture (ZelmarAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.stateLock);
    auto state = processor.parameters.copyState();
    // fromSaved keeps only parameters and memory keys, so other properties of the live state do
    // not get into the preset.
    auto tree = fromSaved (*state.createXml(), processor.parameters);

    return tree;
}

void PresetState::apply (const juce::ValueTree& preset, ZelmarAudioProcessor& processor)
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr || ! preset.getChildWithProperty (idKey, parameter->getParameterID()).isValid())
            continue;

        const auto target = parameter->convertTo0to1 (valueOf (preset, parameter->getParameterID(), 0.0f));

        // No gesture for an unchanged value, or the host would record a change that is none.
        if (juce::approximatelyEqual (parameter->getValue(), target))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
    }

    // The memory goes in with a new state tree holding the values just set: an open window
    // then takes the preset's voicing as it finds it, instead of storing the old voicing's
    // memory from the new values.
    const juce::ScopedLock lock (processor.stateLock);
    // Copied after the loop because replaceState sets the parameters from the tree: an earlier
    // copy would bring the old values back.
    auto state = processor.parameters.copyState();

    // Backwards, since removing a property moves the later ones down. The old memory goes first so
    // that no key missing from the preset survives; properties that are no memory key stay.
    for (int i = state.getNumProperties(); --i >= 0;)
        if (isMemoryKey (state.getPropertyName (i)))
            state.removeProperty (state.getPropertyName (i), nullptr);

    for (int i = 0; i < preset.getNumProperties(); ++i)
        if (const auto key = preset.getPropertyName (i); isMemoryKey (key))
            state.setProperty (key, preset[key], nullptr);

    processor.parameters.replaceState (state);
}

bool PresetState::differs (const juce::ValueTree& preset, ZelmarAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr || parameter->getParameterID() == ids::position ||
            ! preset.getChildWithProperty (idKey, parameter->getParameterID()).isValid())
            continue;

        const auto target = parameter->convertTo0to1 (valueOf (preset, parameter->getParameterID(), 0.0f));

        // Measured on the 0 to 1 scale: in a linear range of 0 to 100, a difference of 0.0005
        // counts as equal and one of 0.01 does not. The memory is not compared.
        if (std::abs (parameter->getValue() - target) > 1.0e-5f)
            return true;
    }

    return false;
}

juce::MemoryBlock PresetState::toHostState (const juce::ValueTree& preset, const juce::String& name,
                                            ZelmarAudioProcessor& scratch)
{
    // Leaves scratch set to the preset, so it should not be the processor that is playing.
    apply (preset, scratch);

    juce::MemoryBlock blob;
    scratch.getStateInformation (blob);

    // The name is added to the XML, so the blob is unpacked and packed again. getXmlFromBinary
    // gives null for bytes that copyXmlToBinary did not write.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    jassert (xml != nullptr);
    xml->setAttribute (PresetFile::nameKey, name);

    juce::MemoryBlock marked;
    juce::AudioProcessor::copyXmlToBinary (*xml, marked);
    return marked;
}
} // namespace dravik

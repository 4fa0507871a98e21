#include "fuzz/StateChecks.h"

#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace dravik::fuzz
{
namespace
{
    namespace ids = dravik::ids;

    // Every parameter the processor has, as the host lists them, so that one added to the
    // layout is checked here without a word changed.
    std::vector<juce::RangedAudioParameter*> everyParameter (ZelmarAudioProcessor& processor)
    {
        std::vector<juce::RangedAudioParameter*> all;
        for (auto* each : processor.getParameters())
            all.push_back (&dynamic_cast<juce::RangedAudioParameter&> (*each));

        return all;
    }

    // What a restore may change: every parameter's value, the MIDI pedal's controller, the
    // window's zoom and the state tree as it would be saved, with the per-mode memory on its
    // root. Values are kept as the parameter snaps them: an untouched parameter publishes its
    // default a float step off its grid, and restoring a value within that step leaves it there.
    struct Snapshot
    {
        std::vector<std::pair<juce::String, float>> values; // by parameter ID
        int pedalController = 0;
        int windowZoom = 0;
        juce::String tree;
    };

    Snapshot snapshot (ZelmarAudioProcessor& processor)
    {
        Snapshot s;
        for (auto* parameter : everyParameter (processor))
        {
            const auto id = parameter->getParameterID();
            s.values.emplace_back (id,
                                   parameter->convertTo0to1 (processor.parameters.getRawParameterValue (id)->load()));
        }

        s.pedalController = processor.getMidiPedal().getController();
        s.windowZoom = processor.getWindowZoom();
        s.tree = processor.parameters.copyState().toXmlString();
        return s;
    }

    // The tree with each parameter's value written as the value the parameter takes from
    // it: a text the parameter limits or rounds ("9000" on a range up to 5000, "0.30000")
    // may stay in the tree of an instance that already held that value.
    Snapshot asPlayed (ZelmarAudioProcessor& processor)
    {
        auto s = snapshot (processor);
        auto tree = processor.parameters.copyState();

        for (auto child : tree)
            if (auto* parameter = processor.parameters.getParameter (child["id"].toString());
                parameter != nullptr && child.hasProperty ("value"))
                child.setProperty (
                    "value", (double) parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) child["value"])),
                    nullptr);

        s.tree = tree.toXmlString();
        return s;
    }

    juce::String differences (const Snapshot& a, const Snapshot& b)
    {
        juce::String what;
        for (size_t i = 0; i < a.values.size(); ++i)
            if (! juce::exactlyEqual (a.values[i].second, b.values[i].second))
                what << a.values[i].first << " " << juce::String (a.values[i].second, 9) << " -> "
                     << juce::String (b.values[i].second, 9) << "; ";

        if (a.pedalController != b.pedalController)
            what << "MIDI pedal controller " << a.pedalController << " -> " << b.pedalController << "; ";

        if (a.windowZoom != b.windowZoom)
            what << "window zoom " << a.windowZoom << " -> " << b.windowZoom << "; ";

        if (a.tree != b.tree)
            what << "tree\n" << a.tree << "\n-> \n" << b.tree;

        return what;
    }

    void setReal (ZelmarAudioProcessor& processor, const char* id, float real)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (real));
    }

    // An instance as a session has it before the host restores a project into it: settings
    // away from the defaults (a pedal driver among them), the editor's memory of two voicings,
    // a MIDI pedal on another controller and the window zoomed.
    void giveSettingsOfItsOwn (ZelmarAudioProcessor& processor)
    {
        setReal (processor, ids::position, 0.3f);
        setReal (processor, ids::mode, 1.0f);
        setReal (processor, ids::output, -3.0f);
        setReal (processor, ids::pedalLow, 0.1f);
        setReal (processor, ids::wahHigh, 5000.0f);
        setReal (processor, ids::elecAir, 2.5f);
        setReal (processor, ids::hush, 0.25f);
        setReal (processor, ids::pedalSource, 2.0f);
        setReal (processor, ids::envAttack, 40.0f);
        setReal (processor, ids::lfoRate, 3.0f);
        processor.getMidiPedal().setController (4);
        processor.setWindowZoom (150);
        processor.parameters.state.setProperty ("m0_plow", 0.2, nullptr);
        processor.parameters.state.setProperty ("m1_out", -3.0, nullptr);
    }

    // Each parameter follows the last entry of the tree that names it, as the framework
    // connects them; an entry without a value stands for the default.
    juce::String parametersFollowTheTree (ZelmarAudioProcessor& processor)
    {
        const auto tree = processor.parameters.copyState();

        for (auto* parameter : everyParameter (processor))
        {
            const auto id = parameter->getParameterID();
            const auto held = processor.parameters.getRawParameterValue (id)->load();

            if (! std::isfinite (held) || held < parameter->getNormalisableRange().start ||
                held > parameter->getNormalisableRange().end)
                return id + " holds " + juce::String (held, 9);

            juce::ValueTree entry;
            for (const auto& child : tree)
                if (child["id"].toString() == id)
                    entry = child;

            if (! entry.isValid())
                return id + " has no entry in the restored tree";

            // Compared as the parameter snaps them: an untouched parameter publishes its
            // default a float step off its grid.
            const auto expected = entry.hasProperty ("value") ? parameter->convertTo0to1 ((float) entry["value"])
                                                              : parameter->getDefaultValue();

            if (! juce::exactlyEqual (parameter->convertTo0to1 (held), expected))
                return id + " holds " + juce::String (held, 9) + " where its entry " +
                       entry.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) +
                       " gives " + juce::String (parameter->convertFrom0to1 (expected), 9);
        }

        return {};
    }

    juce::String playsFinite (ZelmarAudioProcessor& processor)
    {
        constexpr int blockSize = 32;
        processor.prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.3f * (float) (i + ch)));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        processor.releaseResources();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return "the restored instance plays a non-finite sample at " + juce::String (i);

        return {};
    }
} // namespace

juce::String checkStateRestore (const void* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return {};

    ZelmarAudioProcessor processor;
    giveSettingsOfItsOwn (processor);
    const auto before = snapshot (processor);
    const auto treeBefore = processor.parameters.state;

    processor.setStateInformation (data, (int) size);

    if (processor.parameters.state == treeBefore)
    {
        if (const auto changed = differences (before, snapshot (processor)); changed.isNotEmpty())
            return "a state that was not taken changed " + changed;
    }
    else if (const auto problem = parametersFollowTheTree (processor); problem.isNotEmpty())
    {
        return "restored only in part: " + problem;
    }

    if (const auto problem = playsFinite (processor); problem.isNotEmpty())
        return problem;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto restored = asPlayed (processor);

    ZelmarAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());

    if (const auto changed = differences (restored, asPlayed (fresh)); changed.isNotEmpty())
        return "what it saves restores differently into a fresh instance: " + changed;

    return {};
}
} // namespace dravik::fuzz

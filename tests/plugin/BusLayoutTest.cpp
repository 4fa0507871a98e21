/*
 * Pins down what the processor tells a host about itself: the bus layouts it takes, the buses it
 * starts with and its fixed answers on MIDI, programs and bypass. Each test builds its own
 * processor and queries it without preparing it or playing a block, so no state passes between
 * tests.
 */
#include <gtest/gtest.h>

#include "plugin/ZelmarAudioProcessor.h"

TEST (BusLayout, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        // An empty list means no bus at all, while a disabled set is a bus that is present with
        // zero channels.
        juce::Array<Set> ins, outs;
        bool accepted;
    };
    // Matching alone is not enough: 5.1/5.1 is refused for its size, mono/stereo for its mismatch.
    const Case cases[] = {
        { "mono/mono", { Set::mono() }, { Set::mono() }, true },
        { "stereo/stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "mono/stereo", { Set::mono() }, { Set::stereo() }, false },
        { "stereo/mono", { Set::stereo() }, { Set::mono() }, false },
        { "no input/stereo", {}, { Set::stereo() }, false },
        { "disabled input/stereo", { Set::disabled() }, { Set::stereo() }, false },
        { "stereo/no output", { Set::stereo() }, {}, false },
        { "no buses", {}, {}, false },
        { "5.1/5.1", { Set::create5point1() }, { Set::create5point1() }, false },
        { "quad/quad", { Set::quadraphonic() }, { Set::quadraphonic() }, false },
    };

    // One instance serves every row, since the query is const and applies no layout.
    ZelmarAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.ins;
        layout.outputBuses = c.outs;
        // Asked directly: the framework's own check turns away layouts with a missing bus
        // before the plug-in is asked, which would let the rows without buses pass untested.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (BusLayout, DefaultsToStereoInAndOutWithTheirNames)
{
    ZelmarAudioProcessor processor;
    // The counts are asserted because getBus returns null for a missing bus, which the name checks
    // would dereference.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (PluginShell, SmallAnswersToTheHost)
{
    ZelmarAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Dravik Orrel");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 3 is out of range with one program, so the current program must stay 0, and the rename
    // must leave name 0 empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getProgramName (7), juce::String());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

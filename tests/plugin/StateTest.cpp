/*
 * Saves and restores the processor's state as the binary block a host would keep, and checks both
 * the bytes and the effect of loading them. Handmade blocks come from paramsXml, which builds the
 * text, and blobWithText, which wraps it; they go through setStateInformation, and the result is
 * read from the parameters, the state tree or a new save. Comparing whole saves catches side
 * effects that a check of single values would miss.
 */
#include <gtest/gtest.h>

#include "support/ProcessorFixture.h"

using dravik::test::setReal;

namespace
{
juce::MemoryBlock saveState (ZelmarAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Builds a block by hand: magic number, length, text and a closing zero that the length does not
// count. The length is passed separately so that a test can make it disagree with the text.
juce::MemoryBlock blobWithText (const juce::String& xmlText, juce::uint32 lengthField)
{
    juce::MemoryOutputStream out;
    // Written low byte first, this gives the characters VC2! at the start of the block.
    out.writeInt (0x21324356);
    out.writeInt ((int) lengthField);
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

float value (ZelmarAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// The root name goes into both tags as it is given, so attributes passed along with it also end up
// in the closing tag and have to be removed there.
const juce::String paramsXml (const juce::String& rootName, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootName + ">" + children + "</" + rootName + ">";
}
} // namespace

TEST (State, BlobLayoutIsMagicLengthSingleLineXmlAndTrailingZero)
{
    ZelmarAudioProcessor processor;
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    const auto size = blob.getSize();

    // Eight header bytes and the closing zero make nine, so a larger block holds some text and the
    // reads below stay inside it.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto n = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (n, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));
    // Nothing was changed on this processor, so parameters at their defaults must be written out
    // too.
    EXPECT_TRUE (text.contains ("<PARAM id=\"position\" value=\"0.5\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"pedalhigh\" value=\"1.0\"/>")) << text;
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>")) << text;
}

TEST (State, RoundTripGivesIdenticalValuesAndIdenticalBlob)
{
    ZelmarAudioProcessor source;
    setReal (source, "position", 0.3f);
    setReal (source, "mode", 2.0f);
    setReal (source, "wahlow", 777.0f);
    setReal (source, "invert", 1.0f);
    setReal (source, "hush", 0.25f);
    // This is a property of the root and not a parameter, so the loop over the parameters would
    // not notice its loss.
    source.parameters.state.setProperty ("m1_plow", 0.2, nullptr);

    const auto blob = saveState (source);
    ZelmarAudioProcessor copy;
    copy.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* p : source.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID();
        EXPECT_EQ (value (copy, id.toRawUTF8()), value (source, id.toRawUTF8())) << id;
    }
    // Loading and saving again may not add, drop or reorder anything.
    EXPECT_EQ (saveState (copy), blob);
    EXPECT_EQ ((double) copy.parameters.state["m1_plow"], 0.2);
}

TEST (State, MalformedBlobsChangeNothing)
{
    // The position of 0.9 differs from the default 0.5, so a block accepted by mistake would show.
    const auto validText = paramsXml ("PARAMETERS", "<PARAM id=\"position\" value=\"0.9\"/>");
    const auto validBytes = validText.getNumBytesAsUTF8();

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // The header is whole and promises text, but no byte of it follows.
    cases.push_back (
        { "eight bytes", juce::MemoryBlock (blobWithText (validText, (juce::uint32) validBytes).getData(), 8) });
    {
        auto wrongMagic = blobWithText (validText, (juce::uint32) validBytes);
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        cases.push_back ({ "wrong magic", wrongMagic });
    }
    cases.push_back ({ "length zero", blobWithText (validText, 0) });
    // Read as a signed number, this length is negative.
    cases.push_back ({ "length with top bit set", blobWithText (validText, 0x80000000u | (juce::uint32) validBytes) });
    // The text itself is complete, but the length stops 30 bytes early, inside the PARAM element,
    // just after "positi".
    cases.push_back ({ "truncated text", blobWithText (validText, (juce::uint32) validBytes - 30) });
    // 22 is the exact length of this text, so only its content can be the reason for refusing it.
    cases.push_back ({ "not xml", blobWithText ("this is not xml at all", 22) });
    {
        const auto other = paramsXml ("SETTINGS", "<PARAM id=\"position\" value=\"0.9\"/>");
        // This is well-formed XML with a correct length; only the name of the root is different.
        cases.push_back ({ "wrong root name", blobWithText (other, (juce::uint32) other.getNumBytesAsUTF8()) });
    }
    {
        // Entities the framework's XML reader would expand until the stack runs out, or for ever.
        const auto withEntity = [] (const char* entity)
        {
            const auto text = juce::String ("<!DOCTYPE P [<!ENTITY a \"") + entity + "\">]>" +
                              "<PARAMETERS><PARAM id=\"position\" value=\"&a;\"/></PARAMETERS>";
            return blobWithText (text, (juce::uint32) text.getNumBytesAsUTF8());
        };
        cases.push_back ({ "entity that refers to itself", withEntity ("x&a;&a;") });
        cases.push_back ({ "entity that never ends expanding", withEntity ("ab;&q;") });
    }

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        // A root property shows whether a refused block has replaced the tree, even where the
        // parameters still look right.
        processor.parameters.state.setProperty ("m0_out", -3.0, nullptr);
        const auto before = saveState (processor);
        // Both snapshots of the tree follow a save, so anything that saving writes into it appears
        // in both.
        const auto treeBefore = processor.parameters.state.toXmlString();

        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_EQ (saveState (processor), before) << c.name;
        EXPECT_EQ (processor.parameters.state.toXmlString(), treeBefore) << c.name;
        EXPECT_EQ (value (processor, "position"), 0.5f) << c.name;
    }
}

TEST (State, RestoreRules)
{
    struct Case
    {
        const char* name;
        juce::String root;
        juce::String children;
        const char* id;
        float expected;
        // Rows that leave this out get a truthful length; only the last one claims 1000 bytes too
        // many.
        juce::uint32 lengthOverrun = 0; // bytes the length field claims beyond the text
    };
    // An absent child and a child without a value differ: the first leaves position at the 0.3 set
    // before loading, the second takes it to its default of 0.5.
    const Case cases[] = {
        { "root name in any case", "parameters", "<PARAM id=\"position\" value=\"0.9\"/>", "position", 0.9f },
        { "missing child keeps the current value", "PARAMETERS", "<PARAM id=\"output\" value=\"3\"/>", "position",
          0.3f },
        { "child without value takes the default", "PARAMETERS", "<PARAM id=\"position\"/>", "position", 0.5f },
        { "out of range is limited", "PARAMETERS", "<PARAM id=\"wahhigh\" value=\"9000\"/>", "wahhigh", 5000.0f },
        { "between whole hertz is snapped", "PARAMETERS", "<PARAM id=\"wahlow\" value=\"300.4\"/>", "wahlow", 300.0f },
        { "length larger than the data reads what is there", "PARAMETERS", "<PARAM id=\"hush\" value=\"0.5\"/>", "hush",
          0.5f, 1000 },
    };

    for (const auto& c : cases)
    {
        ZelmarAudioProcessor processor;
        // 0.3 is neither the default nor a value in any row, so keeping, resetting and loading can
        // be told apart.
        setReal (processor, "position", 0.3f);
        const auto text = paramsXml (c.root, c.children);
        const auto blob = blobWithText (text, (juce::uint32) text.getNumBytesAsUTF8() + c.lengthOverrun);

        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_NEAR (value (processor, c.id), c.expected, 1.0e-6f) << c.name;
    }
}

TEST (State, UnknownChildrenAndMissingParametersSurviveTheNextSave)
{
    ZelmarAudioProcessor processor;
    // The text below does not mention this parameter, so its value has to survive the load and
    // appear in the next save.
    setReal (processor, "elec_sag", -0.5f);
    const auto text =
        paramsXml ("PARAMETERS", "<PARAM id=\"position\" value=\"0.7\"/><PARAM id=\"retired\" value=\"42\"/>");
    const auto blob = blobWithText (text, (juce::uint32) text.getNumBytesAsUTF8());
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto saved = saveState (processor);
    // Skips the eight header bytes and leaves out the closing zero, hence nine bytes fewer than
    // the block.
    const auto savedText =
        juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_TRUE (savedText.contains ("<PARAM id=\"retired\" value=\"42\"/>")) << savedText;
    EXPECT_TRUE (savedText.contains ("<PARAM id=\"elec_sag\" value=\"-0.5\"/>")) << savedText;
    EXPECT_FLOAT_EQ (value (processor, "position"), 0.7f);
}

TEST (State, RestoreReplacesTheModeMemoryOnTheRoot)
{
    ZelmarAudioProcessor processor;
    processor.parameters.state.setProperty ("m2_out", 4.0, nullptr);
    // XML allows no attributes in a closing tag, so the copy that paramsXml puts there is cut out
    // again.
    const auto text = paramsXml ("PARAMETERS m3_plow=\"0.25\" m3_inv=\"1\"", "")
                          .replace ("</PARAMETERS m3_plow=\"0.25\" m3_inv=\"1\">", "</PARAMETERS>");
    const auto blob = blobWithText (text, (juce::uint32) text.getNumBytesAsUTF8());
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // The loaded root takes the place of the old one and is not merged with it: a property missing
    // from the text must be gone afterwards.
    EXPECT_FALSE (processor.parameters.state.hasProperty ("m2_out"));
    // Attributes read from XML arrive in the tree as text, which these casts turn into numbers.
    EXPECT_EQ ((double) processor.parameters.state["m3_plow"], 0.25);
    EXPECT_EQ ((int) processor.parameters.state["m3_inv"], 1);
}

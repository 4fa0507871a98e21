// Doctored projects handed to the built VST3 through its own entry points, as a DAW hands
// them over: IComponent::setState, then IEditController::setComponentState with the same
// stream. The wrapper appends a private section to every state it saves,
//     [plug-in state][8 zero bytes][section][section length, 8 bytes]["JUCEPrivateData"]
// and reads the length back from the state's last bytes. Whatever those bytes say, nothing
// may be read outside the state (the address-sanitizer build runs this too), and the
// instance either reads what the plug-in state in front says or keeps what it had.

#include <gtest/gtest.h>

#include "fuzz/Vst3StateChecks.h"
#include "vst3/Vst3Module.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using dravik::test::Vst3Module;

namespace
{
const std::string marker = "JUCEPrivateData";
constexpr size_t lengthBytes = 8;
constexpr size_t framing = lengthBytes + lengthBytes + 15; // zero word, length, marker

std::string corpusState (const char* name)
{
    std::ifstream file (std::string (DRAVIK_STATE_CORPUS) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

std::string withSectionLength (std::string state, unsigned long long length)
{
    for (size_t i = 0; i < lengthBytes; ++i)
        state[state.size() - marker.size() - lengthBytes + i] = (char) ((length >> (8 * i)) & 0xff);

    return state;
}

unsigned long long sectionLengthOf (const std::string& state)
{
    unsigned long long length = 0;

    for (size_t i = 0; i < lengthBytes; ++i)
        length |= (unsigned long long) (unsigned char) state[state.size() - marker.size() - lengthBytes + i] << (8 * i);

    return length;
}

// The section holds one tree, "JUCEPrivateData" with the property Bypass; its second last
// byte says how: 2 for on, 3 for off (the last is the count of children, 0).
size_t bypassByteOf (const std::string& state)
{
    return state.size() - marker.size() - lengthBytes - 2;
}

std::string withBypass (std::string state, bool on)
{
    state[bypassByteOf (state)] = on ? 2 : 3;
    return state;
}

class Vst3StateBoundary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        module = std::make_unique<Vst3Module> (DRAVIK_BUNDLE_PATH);

        // A state as the wrapper saves it, with Chicago's settings.
        const auto saver = module->create();
        saver->restore (corpusState ("voicing-chicago.state"));
        chicago = saver->save();
        chicagoValues = saver->parameterValues();

        // The instance that gets the doctored states has settings of its own.
        const auto before = module->create();
        before->restore (corpusState ("voicing-seattle.state"));
        seattle = before->save();
        seattleValues = before->parameterValues();
    }

    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<Vst3Module> module;
    static inline std::string chicago, seattle;
    static inline std::vector<double> chicagoValues, seattleValues;
};
} // namespace

TEST_F (Vst3StateBoundary, TheWrapperSavesThePrivateSectionItReads)
{
    ASSERT_GT (chicago.size(), framing);
    EXPECT_EQ (chicago.substr (chicago.size() - marker.size()), marker);
    EXPECT_EQ (sectionLengthOf (chicago), 29u) << "the tree with the bypass alone";
    EXPECT_EQ (chicago[bypassByteOf (chicago)], 3) << "saved with the bypass off";
    EXPECT_NE (chicagoValues, seattleValues);
}

TEST_F (Vst3StateBoundary, AStateOfAnyLengthIsReadWithinItselfOrNotAtAll)
{
    const auto size = (unsigned long long) chicago.size();
    const auto payload = chicago.substr (0, chicago.size() - framing - sectionLengthOf (chicago));
    const auto section = chicago.substr (payload.size() + lengthBytes, sectionLengthOf (chicago));
    const std::string zeroWord (lengthBytes, '\0');

    std::string childrenWithoutEnd = chicago.substr (0, chicago.size() - marker.size() - lengthBytes - 1);
    childrenWithoutEnd += std::string ("\x04\xff\xff\xff\x7f", 5); // 2^31 - 1 children, none there
    childrenWithoutEnd += std::string (lengthBytes, '\0') + marker;
    childrenWithoutEnd = withSectionLength (childrenWithoutEnd, section.size() + 4);

    auto endsInALeadByte = chicago;
    endsInALeadByte.back() = '\xf0';

    enum class Reads
    {
        chicago,
        chicagoBypassed,
        nothing,
        onlyTheBypass
    };

    struct Case
    {
        const char* name;
        std::string bytes;
        Reads reads;
    };

    const Case cases[] = {
        { "the state as the wrapper saved it", chicago, Reads::chicago },
        { "the state with the bypass on", withBypass (chicago, true), Reads::chicagoBypassed },
        { "section length 0", withSectionLength (chicago, 0), Reads::chicago },
        { "a section of no bytes", payload + zeroWord + zeroWord + marker, Reads::chicago },
        { "a section one byte past the start", withSectionLength (chicago, size - framing + 1), Reads::chicago },
        { "a section starting right at the start", withSectionLength (chicago, size - framing), Reads::nothing },
        { "a section the whole state long", withSectionLength (chicago, size), Reads::chicago },
        { "a section length of 2^63", withSectionLength (chicago, 1ull << 63), Reads::chicago },
        { "a section length of 2^64 - 1", withSectionLength (chicago, ~0ull), Reads::chicago },
        { "a section and no plug-in state",
          withBypass (zeroWord + section + chicago.substr (chicago.size() - 23), true), Reads::onlyTheBypass },
        { "a section of 2^31 - 1 children", childrenWithoutEnd, Reads::chicago },
        { "a state that ends in the lead byte of a character", endsInALeadByte, Reads::chicago },
        { "the length and the marker alone", chicago.substr (chicago.size() - 23), Reads::nothing },
        { "the marker alone", marker, Reads::nothing },
        { "a stream shorter than the marker", marker.substr (4), Reads::nothing },
        { "a stream of one byte", "J", Reads::nothing },
        { "an empty stream", "", Reads::nothing },
    };

    for (const auto sizeable : { true, false })
    {
        for (const auto& c : cases)
        {
            const auto name = std::string (c.name) + (sizeable ? "" : ", from a stream without a size");
            const auto plugin = module->create();
            plugin->restore (seattle);
            const auto bypass = plugin->bypassParameter();

            plugin->restore (c.bytes, sizeable);

            const auto bypassed = c.reads == Reads::chicagoBypassed || c.reads == Reads::onlyTheBypass;
            const auto fromChicago = c.reads == Reads::chicago || c.reads == Reads::chicagoBypassed;
            auto values = fromChicago ? chicagoValues : seattleValues;
            values.back() = bypassed ? 1.0 : 0.0;

            EXPECT_EQ (plugin->parameterValues(), values) << name;
            EXPECT_EQ (plugin->getController().getParamNormalized (bypass), bypassed ? 1.0 : 0.0) << name;
            EXPECT_EQ (plugin->save(), withBypass (fromChicago ? chicago : seattle, bypassed)) << name;
        }
    }
}

// The VST3 state fuzzer's corpus, seeds and every input that ever broke a rule, through the
// checks the fuzzer runs.
TEST_F (Vst3StateBoundary, TheFuzzCorpusKeepsEveryRule)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;

    for (const auto& entry : fs::directory_iterator (DRAVIK_VST3_FUZZ_CORPUS))
        files.push_back (entry.path());

    std::sort (files.begin(), files.end());
    ASSERT_FALSE (files.empty()) << "no corpus in " << DRAVIK_VST3_FUZZ_CORPUS;

    const auto plugin = module->create();

    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        const std::string bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        EXPECT_EQ (dravik::fuzz::checkVst3StateRestore (*plugin, seattle, bytes), "") << file.filename();
    }
}

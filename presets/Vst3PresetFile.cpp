/*
 * Builds and reads preset files byte by byte. componentStateFor makes the contents of the
 * component chunk, write wraps them in a header and a closing chunk list, and readComponentState
 * goes from the header to the list and from there to the chunk, which it returns with the
 * wrapper's section still attached.
 */
#include "presets/Vst3PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace dravik
{
namespace
{
    // 48 bytes in all, with the list offset at byte 40. For a component state of 100 bytes the
    // list starts at 148 and the file is 148 + 8 + 2 * 20 = 196 bytes long.
    constexpr int headerBytes = 4 + 4 + 32 + 8; // 'VST3', version, class ID, list offset
    constexpr int fileVersion = 1;
    constexpr int listEntryBytes = 4 + 8 + 8; // chunk ID, offset, size

    void writeId (juce::MemoryOutputStream& out, const char* id)
    {
        out.write (id, 4);
    }
} // namespace

juce::MemoryBlock Vst3PresetFile::componentStateFor (const juce::MemoryBlock& pluginState)
{
    // The VST3 wrapper appends a tree of its own holding the bypass, framed so that it can be
    // found from the end: a zero word, the tree, the tree's length, and the marker.
    constexpr const char* marker = "JUCEPrivateData";

    juce::MemoryOutputStream tree;
    juce::ValueTree privateData (marker);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (tree);

    juce::MemoryOutputStream out;
    out.write (pluginState.getData(), pluginState.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getDataSize());
    // The length follows the tree because a reader coming from the end meets the marker first,
    // then the length, which tells it where the tree begins.
    out.writeInt64 ((juce::int64) tree.getDataSize());
    out << marker;
    return out.getMemoryBlock();
}

juce::MemoryBlock Vst3PresetFile::write (const juce::MemoryBlock& componentState)
{
    const auto componentOffset = (juce::int64) headerBytes;
    const auto componentSize = (juce::int64) componentState.getSize();
    const auto controllerOffset = componentOffset + componentSize;
    const auto listOffset = controllerOffset; // the controller's chunk is empty

    juce::MemoryOutputStream out;
    writeId (out, "VST3");
    out.writeInt (fileVersion);
    out.write (componentClassId, 32);
    out.writeInt64 (listOffset);

    out.write (componentState.getData(), componentState.getSize());

    writeId (out, "List");
    out.writeInt (2);
    writeId (out, "Comp");
    out.writeInt64 (componentOffset);
    out.writeInt64 (componentSize);
    writeId (out, "Cont");
    out.writeInt64 (controllerOffset);
    out.writeInt64 (0);
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> Vst3PresetFile::readComponentState (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const char*> (file.getData());
    const auto size = (juce::int64) file.getSize();

    if (size < headerBytes || std::memcmp (bytes, "VST3", 4) != 0 || std::memcmp (bytes + 8, componentClassId, 32) != 0)
        return std::nullopt;

    const auto listOffset = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 40);

    if (listOffset < headerBytes || listOffset > size - 8 || std::memcmp (bytes + listOffset, "List", 4) != 0)
        return std::nullopt;

    const auto count = (juce::int64) juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);

    // The count comes from the file, so the loop also ends where an entry would no longer fit
    // whole.
    for (juce::int64 i = 0; i < count && listOffset + 8 + (i + 1) * listEntryBytes <= size; ++i)
    {
        const auto* entry = bytes + listOffset + 8 + i * listEntryBytes;
        const auto offset = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 4);
        const auto length = (juce::int64) juce::ByteOrder::littleEndianInt64 (entry + 12);

        // Subtracting avoids an overflow in offset + length; an offset past the end makes the
        // right side negative, which no length of 0 or more can meet.
        if (std::memcmp (entry, "Comp", 4) == 0 && offset >= headerBytes && length >= 0 && length <= size - offset)
            return juce::MemoryBlock (bytes + offset, (size_t) length);
    }

    return std::nullopt;
}
} // namespace dravik

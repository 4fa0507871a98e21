#include "plugin/SavedStateText.h"

#include "plugin/ParameterLayout.h"

#include <algorithm>
#include <string_view>

namespace dravik
{
// Whether the bytes are well-formed UTF-8: every sequence complete, of continuation bytes,
// neither overlong nor a surrogate nor beyond U+10FFFF. The framework's own check lets
// malformed sequences pass, and its XML reader then runs past the end of the text.
bool isWellFormedUtf8 (const unsigned char* bytes, int numBytes)
{
    for (int i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];
        const int extra = lead < 0x80                      ? 0
                          : (lead >= 0xc2 && lead <= 0xdf) ? 1
                          : (lead >= 0xe0 && lead <= 0xef) ? 2
                          : (lead >= 0xf0 && lead <= 0xf4) ? 3
                                                           : -1;

        if (extra < 0 || i + extra >= numBytes)
            return false;

        for (int k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        const auto second = extra > 0 ? bytes[i + 1] : 0;
        if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
            (lead == 0xf4 && second > 0x8f))
            return false;

        i += extra + 1;
    }

    return true;
}

namespace
{
    struct StateText
    {
        const unsigned char* bytes;
        int numBytes;
    };

    // A saved state is an eight-byte header (a magic number and the text's length) and XML in
    // UTF-8. The text is read as far as both its length and the data reach, as the framework
    // reads it.
    StateText textOf (const void* data, int sizeInBytes)
    {
        constexpr int headerBytes = 8;

        if (sizeInBytes <= headerBytes)
            return { nullptr, 0 };

        const auto textBytes = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        return { static_cast<const unsigned char*> (data) + headerBytes,
                 juce::jlimit (0, sizeInBytes - headerBytes, textBytes) };
    }
} // namespace

// Text that is not well-formed UTF-8 was never written by the plug-in: such a state is left
// alone rather than decoded into whatever its bytes happen to spell.
bool holdsWellFormedText (const void* data, int sizeInBytes)
{
    const auto text = textOf (data, sizeInBytes);
    return isWellFormedUtf8 (text.bytes, text.numBytes);
}

// The framework's XML reader expands the entities a document type declares, and an entity
// that refers to itself sends it round for ever or until the stack runs out: loading such a
// project would hang or crash the host. The plug-in never writes a document type (its own
// "<" in values is always escaped), so a state that declares one is left alone.
bool declaresDocumentType (const void* data, int sizeInBytes)
{
    const auto text = textOf (data, sizeInBytes);
    return textDeclaresDocumentType (reinterpret_cast<const char*> (text.bytes), (size_t) text.numBytes);
}

bool textDeclaresDocumentType (const char* text, size_t numBytes)
{
    constexpr std::string_view declaration ("<!DOCTYPE");
    // ASCII only: a host's locale must not decide what the plug-in loads.
    const auto sameLetter = [] (char c, char upper) { return (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == upper; };

    return std::search (text, text + numBytes, declaration.begin(), declaration.end(), sameLetter) != text + numBytes;
}

// What the plug-in never writes and the state tree cannot hold is tidied away before the
// tree is built. The tree has no place for text between elements: it is dropped, as the
// framework would drop it with a warning.
void tidyForTheTree (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    // The state tree reads the first of two attributes with one name, while the next save
    // would write the last: only the first is kept, so that what is saved is what plays.
    juce::StringArray seen, names, values;
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto property = name.startsWith ("base64:") ? name.substring (7) : name;

        if (! seen.contains (property))
        {
            seen.add (property);
            names.add (name);
            values.add (element.getAttributeValue (i));
        }
    }

    if (names.size() < element.getNumAttributes())
    {
        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (names[i], values[i]);
    }

    for (auto* child : element.getChildIterator())
        tidyForTheTree (*child);
}

// A parameter's value that is no number ("", "abc", "nan", binary data) is dropped, so that
// the parameter takes its default, as for an entry without a value: the framework alone
// would read it as 0, or as not-a-number, which no parameter can hold. An exponent too long
// for the framework's number reader is shortened as typed text is.
void dropUnreadableValues (juce::ValueTree& restored, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : restored)
    {
        if (parameters.getParameter (child[idKey].toString()) == nullptr || ! child.hasProperty (valueKey))
            continue;

        const auto& value = child[valueKey];
        const auto text = value.isString() ? value.toString().trimStart() : juce::String();
        const auto digitAt = text.startsWithChar ('-') || text.startsWithChar ('+') ? 1 : 0;
        const auto readable = juce::CharacterFunctions::isDigit (text[digitAt]) ||
                              (text[digitAt] == '.' && juce::CharacterFunctions::isDigit (text[digitAt + 1]));

        if (! readable)
            child.removeProperty (valueKey, nullptr);
        else if (const auto inRange = withExponentInRange (text); inRange != text)
            child.setProperty (valueKey, inRange, nullptr);
    }
}
} // namespace dravik

// Writes the LV2 fuzzer's seed corpus: sessions as hosts and the window play them, laid out as
// Lv2Checks.h says.
//
//   dravik_lv2_seeds OUTPUT_FOLDER
//
// A project's state with MIDI, positions and the window's messages; a state of 0.3.x with a
// block of no samples; a mod-host position beside a whole-beat one; a sequence whose last event
// runs past its end; a tiny notify port.

#include "fuzz/Lv2Checks.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Settings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/forge.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include <cstdio>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// The session host's URIDs: the n-th URI it maps first is n.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    const auto& uris = dravik::fuzz::lv2Uris();

    for (size_t i = 0; i < uris.size(); ++i)
        if (std::strcmp (uris[i], uri) == 0)
            return (LV2_URID) i + 1;

    return (LV2_URID) uris.size() + 100;
}

LV2_URID_Map map { nullptr, mapUri };

struct Events
{
    Events()
    {
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, buffer.data(), buffer.size());
        lv2_atom_forge_sequence_head (&forge, &frame, 0);
    }

    void controller (std::uint32_t at, std::uint8_t number, std::uint8_t value)
    {
        const std::uint8_t bytes[] = { 0xb0, number, value };
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_atom (&forge, 3, mapUri (nullptr, LV2_MIDI__MidiEvent));
        lv2_atom_forge_write (&forge, bytes, 3);
    }

    void position (std::uint32_t at, std::optional<double> bar, double barBeat, double beat, float bpm)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, at);
        lv2_atom_forge_object (&forge, &object, 0, mapUri (nullptr, LV2_TIME__Position));
        if (bar)
        {
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__bar));
            lv2_atom_forge_long (&forge, (std::int64_t) *bar);
            lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, (float) barBeat);
        }
        lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beat));
        lv2_atom_forge_double (&forge, beat);
        lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, bpm);
        lv2_atom_forge_key (&forge, mapUri (nullptr, LV2_TIME__speed));
        lv2_atom_forge_float (&forge, 1.0f);
        lv2_atom_forge_pop (&forge, &object);
    }

    void window (bool learning)
    {
        dravik::lv2::Lv2Settings settings;
        settings.pedalController = 4;
        settings.learning = learning;
        settings.windowZoom = 150;
        dravik::lv2::Lv2Settings::Memory memory;
        memory.fill (0.5f);
        settings.memory = memory;
        settings.preset = dravik::lv2::Lv2Settings::presetName ("Kingston Straight", 17);
        lv2_atom_forge_frame_time (&forge, 0);
        dravik::lv2::forgeSettings (forge, urids, settings);
        lv2_atom_forge_frame_time (&forge, 0);
        dravik::lv2::forgeRequest (forge, urids);
    }

    /** The events as the session lays them out: without the sequence's own header. */
    Bytes body (size_t cutShort = 0)
    {
        lv2_atom_forge_pop (&forge, &frame);
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (buffer.data());
        const auto* first = buffer.data() + sizeof (LV2_Atom_Sequence);
        return Bytes (first, first + sequence->atom.size - sizeof (LV2_Atom_Sequence_Body) - cutShort);
    }

    std::array<std::uint8_t, 4096> buffer {};
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame frame {};
    dravik::lv2::Lv2SettingsUrids urids { map };
};

Bytes session (std::uint8_t what, const std::string& state, const Bytes& events)
{
    Bytes bytes { what, (std::uint8_t) (state.size() & 0xff), (std::uint8_t) (state.size() >> 8) };
    bytes.insert (bytes.end(), state.begin(), state.end());
    bytes.insert (bytes.end(), events.begin(), events.end());
    return bytes;
}

std::string oldState (const char* xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return blob.toBase64Encoding().toStdString() + '\0';
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: dravik_lv2_seeds OUTPUT_FOLDER\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    const auto write = [&folder] (const char* name, const Bytes& bytes)
    { folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size()); };

    // Own state, typed as a string; a block of 256; notify room of 7 × 64 bytes.
    {
        Events events;
        events.window (true);
        events.controller (0, 11, 100);
        events.position (100, std::nullopt, 0.0, 3.5, 120.0f);
        events.controller (200, 64, 127);
        write ("project-with-midi-positions-and-the-window",
               session (1 | 4 | (2 << 3) | (7 << 5), "<PARAMETERS pedal_cc=\"4\" m0_plow=\"0.25\"/>", events.body()));
    }

    // A state of 0.3.x, and a block of no samples with a controller in it.
    {
        Events events;
        events.controller (0, 11, 127);
        write ("state-of-03-then-a-block-of-no-samples",
               session (2 | 4 | (0 << 3) | (1 << 5),
                        oldState ("<PARAMETERS pedal_cc=\"4\"><PARAM id=\"mode\" value=\"2\"/></PARAMETERS>"),
                        events.body()));
    }

    // mod-host's position (the beat within the bar as time:beat) beside a whole-beat host's, in
    // a block beyond the host's bound.
    {
        Events events;
        events.position (0, 5.0, 0.09, 0.09, 100.0f);
        events.position (1500, std::nullopt, 0.0, 21.0, 100.0f);
        write ("mod-host-and-whole-beat-positions",
               session (1 | 4 | (3 << 3) | (2 << 5), "<PARAMETERS/>", events.body()));
    }

    // The last event runs past the sequence's end; the notify port has no room.
    {
        Events events;
        events.window (false);
        events.controller (10, 11, 64);
        write ("event-past-the-sequence-end-and-no-notify-room", session (0, "", events.body (7)));
    }

    return 0;
}

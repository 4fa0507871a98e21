/*
 * Renders an LV2 bundle's Turtle description as text and writes it to four files: a manifest, the
 * plug-ins' ports, the window and the factory presets. The ports come from a live processor's
 * parameters, so ranges, defaults and choices are read from it, while groups, ranks and comment
 * lines come from a static table keyed by parameter ID. Small helpers each produce one fragment,
 * and the public functions join them after a shared block of prefixes. The files refer to each
 * other by URI, file name and port symbol, so text that occurs in two of them has to stay
 * identical. writeBundle runs it all and stops at the first failure.
 */
#include "lv2/Lv2Description.h"

#include "lv2/Lv2Features.h"

#include "lv2/Lv2Ports.h"
#include "lv2/Lv2State.h"
#include "plugin/ParameterIds.h"
#include "plugin/ZelmarAudioProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetState.h"

#include <cstdio>
#include <iostream>

namespace dravik::lv2
{
namespace
{
    // A Turtle prefix holds only within the file that declares it, so each of the four files
    // starts with this block. A term with a new prefix needs its declaration here first, or a
    // parser rejects the file that uses it.
    const char* const prefixes =
        "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> "
        ".\n@prefix doap:  <http://usefulinc.com/ns/doap#> .\n@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n@prefix "
        "lv2:   <http://lv2plug.in/ns/lv2core#> .\n@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n@prefix mod:   "
        "<http://moddevices.com/ns/mod#> .\n@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n@prefix pg:    "
        "<http://lv2plug.in/ns/ext/port-groups#> .\n@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n@prefix "
        "pset:  <http://lv2plug.in/ns/ext/presets#> .\n@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> "
        ".\n@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix rsz:   "
        "<http://lv2plug.in/ns/ext/resize-port#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n@prefix time:  "
        "<http://lv2plug.in/ns/ext/time#> .\n@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n@prefix units: "
        "<http://lv2plug.in/ns/extensions/units#> .\n@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    // Makes a Turtle string literal, its surrounding quotes included. The backslash is replaced
    // first: done last, it would double the backslashes that the other two replacements add. For
    // example, say "hi" becomes "say \"hi\"", and a line break becomes the two characters \n,
    // which keeps the literal on one line.
    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
    }

    // A float as Turtle reads it back to the same float: nine significant digits, and always a
    // decimal literal.
    juce::String number (float value)
    {
        // The longest text this format gives for a finite float, with sign, point and exponent, is
        // about fifteen characters, well within the buffer.
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", (double) value);
        juce::String literal (text);
        // A whole value prints without a point, and Turtle would read it as an integer: 440 prints
        // as "440" and becomes "440.0". 0.1f prints as "0.100000001" and stays, as does a text
        // with an exponent, which Turtle already reads as a floating-point number.
        return literal.containsAnyOf (".eE") ? literal : literal + ".0";
    }

    // An integer port's value as an integer literal, as hosts that read the range of an
    // lv2:integer port expect it.
    juce::String integer (float value)
    {
        // Rounds rather than truncates, because a value converted from the 0 to 1 range may land
        // just beside its whole number: 2.9999998 has to give 3, not 2.
        return juce::String (juce::roundToInt (value));
    }

    //==============================================================================
    // The pages a pedalboard's screen shows the controls on (Zynthian pages four at a time by
    // group, PiPedal and MOD's interface group them), named as the window names them.
    struct ControlGroup
    {
        // Becomes the end of the group's URI and its lv2:symbol, so it must keep to letters,
        // digits and underscores and not start with a digit.
        const char* symbol;
        // The text shown to the player; it can change without breaking any reference, unlike the
        // symbol.
        const char* name;
    };

    // A page's symbol shares one URI namespace with the audio groups "in", "out", "mono_in" and
    // "mono_out". A page that took one of those symbols would merge with that group into a single
    // subject.
    constexpr ControlGroup controlGroups[] = {
        { "wah", "Wah" },
        { "travel", "Pedal Travel" },
        { "frequencies", "Frequencies" },
        { "electronics", "Electronics" },
        { "finish", "Air, Glow, Shush" },
        { "envelope", "Envelope" },
        { "lfo", "LFO" },
        { "engage", "Engage" },
    };

    // Each parameter's page and the line a browser shows under its name, in the order a player
    // reaches for them: the first page is what moves and what chooses what moves it.
    struct PortNotes
    {
        // Matched against the parameter's ID by its text.
        const char* id;
        // Must equal a symbol in controlGroups. Nothing checks it: a misspelt one still compiles,
        // and the port then points to a group that groups() never describes.
        const char* group;
        // Passed through quoted() when written, so it may hold quotes or backslashes as plain
        // text.
        const char* comment;
    };

    // The order of the rows is data: notesOf turns a row's place into its display priority. Moving
    // a row changes which controls a small screen shows first, but not the port indices, which
    // follow the processor's own parameter order.
    constexpr PortNotes portNotes[] = {
        { ids::position, "wah", "Where the pedal stands, from the heel (0) to the toe (1)." },
        { ids::mode, "wah",
          "The voicing: Kingston, Chicago and Seattle each sweep their own range; Manual sweeps from Low Freq to High "
          "Freq." },
        { ids::pedalSource, "wah",
          "What moves the pedal: Position or a MIDI pedal, the playing's envelope, or the LFO." },
        { ids::output, "wah", "The level out of the plug-in, in decibels." },
        { ids::pedalLow, "travel", "Where on the sweep the heel lands; below 0 it reaches under the voicing's range." },
        { ids::pedalHigh, "travel", "Where on the sweep the toe lands; above 1 it reaches over the voicing's range." },
        { ids::invert, "travel", "Turns the pedal round: the heel plays the toe's sound." },
        { ids::wahLow, "frequencies", "The bottom of the sweep in Manual." },
        { ids::wahHigh, "frequencies", "The top of the sweep in Manual." },
        { ids::elecIron, "electronics",
          "The inductor: a low shelf at 95 Hz and, turned up, a high cut at 7 kHz, both following the level." },
        { ids::elecSag, "electronics", "A gain of up to 3 dB that follows the level, as a tired battery does." },
        { ids::elecPresence, "electronics", "A high shelf at 3500 Hz." },
        { ids::elecDepth, "electronics", "A low shelf at 90 Hz." },
        { ids::elecAir, "finish", "A high shelf at 7 kHz, after the wah." },
        { ids::elecGlow, "finish", "Even harmonics added to the sound, for a singing tone." },
        { ids::hush, "finish", "The noise reducer: the hiss closes between notes and opens with the playing." },
        { ids::envSensitivity, "envelope",
          "Added to the playing's level before it moves the pedal, so a quiet pickup reaches the toe." },
        { ids::envAttack, "envelope", "How fast the pedal follows a rise in the playing's level." },
        { ids::envRelease, "envelope", "How fast the pedal follows a fall in the playing's level." },
        { ids::envDirection, "envelope", "Up: louder playing moves the pedal toward the toe; Down: toward the heel." },
        { ids::lfoRate, "lfo", "The LFO's cycles a second, while Sync is Off." },
        { ids::lfoSync, "lfo", "A note value that takes the LFO's cycle from the song's tempo, or Off for Rate." },
        { ids::lfoShape, "lfo", "The LFO's sweep: Sine, Triangle, or Random (a new target each cycle)." },
        { ids::engageMode, "engage",
          "When the wah plays: Always, Auto (once the pedal leaves the heel), or by a MIDI footswitch in Latch or "
          "Toggle." },
        { ids::engageThreshold, "engage",
          "How far from the heel the pedal must rise before Auto engages the wah, in percent of its travel." },
        { ids::engageDelay, "engage", "How long the pedal rests at the heel before Auto disengages the wah." },
    };

    // Returns a pointer into the table itself and not a copy, since notesOf subtracts the table's
    // start from it to find the row's rank.
    const PortNotes* notesFor (const juce::String& id)
    {
        for (const auto& notes : portNotes)
            if (id == notes.id)
                return &notes;

        // A parameter without a row is still given a port, only without a comment, a group or a
        // priority.
        return nullptr;
    }

    // Where each group is described: the plug-in's namespace, shared by both plug-ins.
    juce::String groupUri (const juce::String& symbol)
    {
        // The angle brackets are part of the result, so callers write it as it is; presetUri, by
        // contrast, returns a bare URI that its callers put in brackets.
        return juce::String ("<") + pluginUri + ":group:" + symbol + ">";
    }

    // The unit a parameter's own text shows, where LV2 has one that reads the same numbers.
    // A fraction shown as a percentage has none: LV2's percent would read 0 to 1 as 0 to 1 %.
    // "Output" shows a bare number, but it is a gain in decibels.
    juce::String unitOf (const juce::RangedAudioParameter& parameter)
    {
        // getText takes a normalised value, which is what getDefaultValue returns. One sample text
        // is enough, as only its ending is looked at; a parameter whose text changes its unit with
        // the value would be judged by its default alone.
        const auto text = parameter.getText (parameter.getDefaultValue(), 64);

        if (text.endsWith (" Hz"))
            return "units:hz";
        if (text.endsWith (" dB") || parameter.getParameterID() == ids::output)
            return "units:db";
        if (text.endsWith (" ms"))
            return "units:ms";
        // The range tells the two kinds of percentage apart: one that runs from 0 to 100 gets the
        // unit, while one that runs from 0 to 1 and is merely shown as 0 to 100 falls through to
        // no unit.
        if (text.endsWith (" %") && parameter.getNormalisableRange().end > 1.0f)
            return "units:pc";
        // Empty means no unit, and parameterPort then leaves the units line out.
        return {};
    }

    // Builds one port as a blank node. The body must consist of whole lines that each end in " ;",
    // because the closing bracket follows directly. The result has no separator after it:
    // pluginDescription puts the commas between the ports when it joins them.
    juce::String port (int index, const char* kind, const juce::String& symbol, const juce::String& name,
                       const juce::String& body)
    {
        return juce::String ("\t[\n") + "\t\ta " + kind + " ;\n" + "\t\tlv2:index " + juce::String (index) + " ;\n" +
               "\t\tlv2:symbol " + quoted (symbol) + " ;\n" + "\t\tlv2:name " + quoted (name) + " ;\n" + body + "\t]";
    }

    // Some pedalboard hosts read lv2:displayPriority, others the port properties' own term.
    juce::String displayPriority (int priority)
    {
        // Both terms get the same number, and in both a greater number means more important.
        return "\t\tlv2:displayPriority " + juce::String (priority) + " ;\n\t\tpprop:displayPriority " +
               juce::String (priority) + " ;\n";
    }

    // What a pedalboard's browser shows of a parameter beside its range: its page, its rank and
    // its line of description.
    juce::String notesOf (const juce::RangedAudioParameter& parameter)
    {
        const auto* notes = notesFor (parameter.getParameterID());

        if (notes == nullptr)
            return {};

        // Pointer subtraction gives the row's index from 0. Priority is the table's size minus
        // that index, so with 26 rows the first row gets 26 and the last gets 1; no listed control
        // gets 0.
        const auto rank = (int) (notes - std::begin (portNotes));
        juce::String body;
        body << "\t\trdfs:comment " << quoted (notes->comment) << " ;\n"
             << "\t\tpg:group " << groupUri (notes->group) << " ;\n"
             << displayPriority ((int) std::size (portNotes) - rank);
        return body;
    }

    juce::String parameterPort (int index, const juce::RangedAudioParameter& parameter)
    {
        // The range is in the parameter's own units, such as Hz, while getDefaultValue is
        // normalised. The default therefore goes through convertFrom0to1, so that it is on the
        // same scale as the minimum and maximum.
        const auto& range = parameter.getNormalisableRange();
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        const bool isToggle = dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter);
        // Picks one of the two formatting functions for the default, minimum and maximum together,
        // so a port never mixes literal kinds: a switch reads 0 and 1, a continuous control 0.0
        // and 1.0.
        const auto literal = isToggle || choice != nullptr ? integer : number;
        juce::String body;

        body << "\t\tlv2:default " << literal (defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << literal (range.start) << " ;\n"
             << "\t\tlv2:maximum " << literal (range.end) << " ;\n"
             << notesOf (parameter);

        if (isToggle)
        {
            body << "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n";
        }
        else if (choice != nullptr)
        {
            // A choice parameter's plain value is the index of its choice, so the loop's counter
            // is the port value that selects it. With three choices the scale points are 0, 1 and
            // 2, and the range written above ends at 2.
            body << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";

            for (int i = 0; i < choice->choices.size(); ++i)
                body << "\t\tlv2:scalePoint [ rdfs:label " << quoted (choice->choices[i]) << " ; rdf:value " << i
                     << " ] ;\n";
        }
        else
        {
            // A logarithmic port needs a range above zero, so a skewed range that starts at 0 or
            // below is written without that property and a host treats it as linear.
            if (const auto unit = unitOf (parameter); unit.isNotEmpty())
                body << "\t\tunits:unit " << unit << " ;\n";

            // The knob's skew spreads its travel over decades, as a logarithmic port does.
            if (! juce::exactlyEqual (range.skew, 1.0f) && range.start > 0.0f)
                body << "\t\tlv2:portProperty pprop:logarithmic ;\n";
        }

        // The parameter's ID serves as the port's symbol. Hosts and presets find a port by its
        // symbol, so a changed ID makes port values saved under the old one miss it, and an ID
        // must be a valid LV2 symbol.
        return port (index, "lv2:InputPort , lv2:ControlPort", parameter.getParameterID(), parameter.getName (64),
                     body);
    }

    // Both plug-ins have the same controls and state: every preset plays on either.
    juce::String appliesTo()
    {
        // Two objects of one Turtle predicate, separated by a comma; the caller adds the semicolon
        // that ends the line.
        return juce::String ("<") + pluginUri + "> , <" + monoPluginUri + ">";
    }

    // Builds the state from the preset with the caller's scratch processor. The scratch is passed
    // in and not made here because presets() goes on to read the port values from the same one.
    juce::MemoryBlock hostStateOf (const FactoryPreset& preset, ZelmarAudioProcessor& scratch)
    {
        return PresetState::toHostState (PresetState::fromFactory (preset, scratch.parameters), preset.name, scratch);
    }

    bool writeFile (const juce::File& file, const juce::String& text)
    {
        // The two false flags give UTF-8 without a byte order mark, and "\n" keeps the same line
        // ends on every platform, so the text does not depend on the machine that ran the build.
        if (file.replaceWithText (text, false, false, "\n"))
            return true;

        // Reports the path here, where it is known; callers only pass the false on.
        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
} // namespace

juce::String Lv2Description::presetUri (const juce::String& presetName)
{
    // Both manifest() and presets() call this, which is what makes the manifest's entry and the
    // preset's content the same subject. A name that safeFileName leaves as "Slow Sweep" ends in
    // "slow-sweep". Renaming a preset changes its URI, and two names that differ only in case, or
    // in a space against a hyphen, would share one.
    return juce::String (pluginUri) +
           ":preset:" + PresetLibrary::safeFileName (presetName).toLowerCase().replaceCharacter (' ', '-');
}

juce::String Lv2Description::manifest (const juce::String& dspBinary, const juce::String& uiBinary)
{
    // A host reads this file of each bundle to learn what is there, and follows rdfs:seeAlso only
    // for what it needs. The entries thus stay short, and the file names in them must match those
    // writeBundle uses.
    juce::String text (prefixes);

    // Both plug-ins name the same binary, which tells them apart by URI. Binary names are written
    // as relative URIs, so characters that a URI does not allow are escaped: a space becomes %20.
    for (const auto* uri : { pluginUri, monoPluginUri })
        text << "\n<" << uri << ">\n"
             << "\ta lv2:Plugin ;\n"
             << "\tlv2:binary <" << juce::URL::addEscapeChars (dspBinary, false) << "> ;\n"
             << "\trdfs:seeAlso <dsp.ttl> .\n";

    // The window's type stands here and again in ui(); the two must agree.
    text << "\n<" << uiUri << ">\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:binary <" << juce::URL::addEscapeChars (uiBinary, false) << "> ;\n"
         << "\trdfs:seeAlso <ui.ttl> .\n";

    // Each preset is listed for both plug-ins, so a host offers it whichever one is loaded.
    for (const auto& preset : factoryPresets())
        text << "\n<" << presetUri (preset.name) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo " << appliesTo() << " ;\n"
             << "\trdfs:seeAlso <presets.ttl> .\n";

    return text;
}

namespace
{
    // The ports in index order: the audio, the fixed ports, one control input per parameter.
    juce::StringArray portsOf (ZelmarAudioProcessor& processor, int numChannels, const juce::String& inputGroup,
                               const juce::String& outputGroup)
    {
        // An LV2 host connects ports by number, so the order of the additions below is a contract
        // with the binary. Stereo has audio at 0 to 3, the five fixed ports at 4 to 8 and
        // parameters from 9; mono has audio at 0 and 1, the fixed ports at 2 to 6 and parameters
        // from 7. The three song ports follow the last parameter.
        juce::StringArray ports;
        int index = 0;
        // Captures the index by reference, so each call takes the next number. The channel
        // designation tells a host which side a port carries without reading its name.
        const auto audio =
            [&] (const char* kind, const char* symbol, const char* name, const juce::String& group, const char* channel)
        {
            ports.add (port (index++, kind, symbol, name,
                             "\t\tpg:group " + group + " ;\n\t\tlv2:designation pg:" + channel + " ;\n"));
        };

        // Anything other than 2 gets the mono layout.
        if (numChannels == 2)
        {
            audio ("lv2:InputPort , lv2:AudioPort", "in_l", "Input Left", inputGroup, "left");
            audio ("lv2:InputPort , lv2:AudioPort", "in_r", "Input Right", inputGroup, "right");
            audio ("lv2:OutputPort , lv2:AudioPort", "out_l", "Output Left", outputGroup, "left");
            audio ("lv2:OutputPort , lv2:AudioPort", "out_r", "Output Right", outputGroup, "right");
        }
        else
        {
            audio ("lv2:InputPort , lv2:AudioPort", "in", "Input", inputGroup, "center");
            audio ("lv2:OutputPort , lv2:AudioPort", "out", "Output", outputGroup, "center");
        }

        // Carries everything that is not a plain control value: MIDI, the song's position and the
        // window's settings. The control designation marks it as the port where a host should send
        // such events. As the connection is optional, a host may leave the port without a buffer.
        ports.add (port (index++, "lv2:InputPort , atom:AtomPort", "events", "Events",
                         "\t\tatom:bufferType atom:Sequence ;\n"
                         "\t\tatom:supports midi:MidiEvent , time:Position , <urn:kovrin:dravik-orrel:Settings> ;\n"
                         "\t\tlv2:designation lv2:control ;\n"
                         "\t\tlv2:portProperty lv2:connectionOptional ;\n"));
        // The lv2:enabled designation lets a host use this port as its own bypass switch. It is on
        // by default, so a host that ignores it still gets the effect.
        ports.add (port (index++, "lv2:InputPort , lv2:ControlPort", "enabled", "Enabled",
                         "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
                         "\t\trdfs:comment \"Off plays the input as it came, late by the latency, with a short "
                         "crossfade.\" ;\n"
                         "\t\tlv2:designation lv2:enabled ;\n"
                         "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n"));
        // Marked as the latency in two ways, by designation and by the lv2:reportsLatency
        // property, so a host that knows only one of them still finds it and can line up its
        // tracks.
        ports.add (port (index++, "lv2:OutputPort , lv2:ControlPort", "latency", "Latency",
                         "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1024 ;\n"
                         "\t\trdfs:comment \"How many samples late the sound comes out.\" ;\n"
                         "\t\tlv2:designation lv2:latency ;\n"
                         "\t\tunits:unit units:frame ;\n"
                         "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"));
        // Where the pedal rests before the first block: what a host shows before it has run.
        ports.add (port (index++, "lv2:OutputPort , lv2:ControlPort", "pedal_meter", "Pedal Meter",
                         "\t\tlv2:default 0.5 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
                         "\t\trdfs:comment \"Where the pedal is, whatever moves it: what the wah plays.\" ;\n"));

        // The way back from the plug-in to its window. The minimum size, in bytes, asks the host
        // for a buffer of at least that much; ui() subscribes to the port by this symbol.
        ports.add (port (index++, "lv2:OutputPort , atom:AtomPort", "notify", "Notify",
                         "\t\tatom:bufferType atom:Sequence ;\n"
                         "\t\tatom:supports <urn:kovrin:dravik-orrel:Settings> ;\n"
                         "\t\trsz:minimumSize 1024 ;\n"
                         "\t\tlv2:portProperty lv2:connectionOptional ;\n"));

        // A parameter that is not ranged is skipped and takes no index, so the numbers stay
        // without gaps. A parameter added in the middle shifts each later port, the song ports
        // included.
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                ports.add (parameterPort (index++, *ranged));

        // The song as a host that keeps designated ports current tells it; no control of the
        // sound, so generic windows leave them out.
        const auto songPort = [&] (const char* symbol, const char* name, const char* range, const char* designation,
                                   const char* more, const char* comment)
        {
            // The comment goes between the quotes as it is, without quoted(), so the texts passed
            // in must not hold a bare quote or backslash. The range and the extra text must be
            // whole lines, or empty in the case of the extra text.
            ports.add (port (index++, "lv2:InputPort , lv2:ControlPort", symbol, name,
                             juce::String (range) + "\t\trdfs:comment \"" + comment + "\" ;\n\t\tlv2:designation " +
                                 designation + " ;\n" + more +
                                 "\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI ;\n"));
        };
        // The designation is what ties the port to the tempo: a host that supports it writes the
        // value itself, and one that does not leaves the port at 120.
        songPort ("song_bpm", "Song Tempo",
                  "\t\tlv2:default 120.0 ;\n\t\tlv2:minimum 20.0 ;\n\t\tlv2:maximum 300.0 ;\n", "time:beatsPerMinute",
                  "\t\tunits:unit units:bpm ;\n",
                  "The song's tempo, from a host that keeps it current: the synced LFO follows it.");
        // The name has 18 characters, too many for a display of sixteen, hence the short name.
        songPort ("song_beats_per_bar", "Song Beats per Bar",
                  "\t\tlv2:default 4.0 ;\n\t\tlv2:minimum 1.0 ;\n\t\tlv2:maximum 16.0 ;\n", "time:beatsPerBar",
                  "\t\tlv2:shortName \"Song Meter\" ;\n",
                  "The beats in a bar of the song, from a host that keeps it current.");
        // Rolling is the default, so under a host that never sets this port the song counts as
        // running.
        songPort ("song_speed", "Song Speed", "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n",
                  "time:speed", "", "Whether the song rolls (1) or stands (0), from a host that keeps it current.");

        return ports;
    }

    // One plug-in of the bundle: the stereo one, or the mono one, which has the same ports
    // without the right channel's, its audio a group of one.
    juce::String pluginDescription (ZelmarAudioProcessor& processor, int numChannels)
    {
        // The channel count decides the URI, the names, the audio groups, the port list and
        // whether a window is offered; the rest of the text is common to both plug-ins.
        const bool stereo = numChannels == 2;
        const juce::String uri = stereo ? pluginUri : monoPluginUri;
        // LV2 has a minor and a micro version only, so the first part of the number is left out:
        // 1.4.2 gives minor 4 and micro 2. A missing part reads as an empty string and so as 0.
        const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
        juce::String text;

        // Opens a statement that runs until the full stop after the last port. Everything appended
        // in between has to end in a semicolon, which is why the optional lines can be left out
        // freely.
        text << "\n<" << uri << ">\n"
             << "\ta lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n"
             << "\tdoap:name " << quoted (stereo ? "Dravik Orrel" : "Dravik Orrel Mono") << " ;\n";

        // A pedalboard's screen has room for sixteen characters.
        if (! stereo)
            text << "\tlv2:shortName \"Orrel Mono\" ;\n";

        // The features are all optional, so a host that lacks one can still load the plug-in. The
        // state interface named as extension data is how a host saves what has no port.
        text << "\tdoap:shortdesc \"A wah that follows a pedal, a MIDI pedal, the playing or the song's tempo\" ;\n"
             << "\trdfs:comment \"A resonant wah with four voicings, an electronics stage, a noise reducer and an air "
                "shelf with Glow, moved by the pedal, a MIDI expression pedal, the playing's envelope or an LFO "
                "locked to the song's tempo, and engaged always, by itself or by a MIDI footswitch.\" ;\n"
             << "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n"
             << "\tdoap:maintainer [\n"
             << "\t\tfoaf:name \"Kovrin\" ;\n"
             << "\t\tfoaf:homepage <https://kovrin.example/dravik-orrel> ;\n"
             << "\t\tfoaf:mbox <mailto:dravik-orrel@kovrin.example>\n"
             << "\t] ;\n"
             << "\tmod:brand \"Kovrin\" ;\n"
             << "\tmod:label " << quoted (stereo ? "Dravik Orrel" : "Dravik Orrel Mono") << " ;\n"
             << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
             << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
             << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , bufsz:boundedBlockLength , opts:options ,\n"
             << "\t\t<" << lv2::portChangeRequestUri << "> ;\n"
             << "\topts:supportedOption bufsz:maxBlockLength ;\n"
             << "\tlv2:extensionData state:interface ;\n";

        // The window speaks to the stereo plug-in's ports; the mono one is for pedalboards,
        // whose screens draw the controls from this description.
        if (stereo)
            text << "\tui:ui <" << uiUri << "> ;\n";

        // The mono plug-in has groups of its own because the stereo ones are typed as stereo
        // groups, which a single centre channel would not fill. The four symbols must match those
        // that groups() describes.
        const auto inputGroup = groupUri (stereo ? "in" : "mono_in");
        const auto outputGroup = groupUri (stereo ? "out" : "mono_out");
        // Naming the main groups tells a host which audio to connect by default. The join puts a
        // comma between ports and none after the last, where the full stop ends the plug-in.
        text << "\tpg:mainInput " << inputGroup << " ;\n"
             << "\tpg:mainOutput " << outputGroup << " ;\n"
             << "\tlv2:port\n"
             << portsOf (processor, numChannels, inputGroup, outputGroup).joinIntoString (" ,\n") << " .\n";
        return text;
    }

    // The audio's groups, one of each direction for each plug-in, and the controls' pages.
    juce::String groups()
    {
        juce::String text;

        // Writes one complete statement, full stop included, so the calls below can stand in any
        // order. The name is given both as lv2:name and as rdfs:label, for hosts that read either.
        const auto group = [&text] (const char* symbol, const char* classes, const char* name)
        {
            text << "\n"
                 << groupUri (symbol) << "\n"
                 << "\ta " << classes << " ;\n"
                 << "\tlv2:symbol " << quoted (symbol) << " ;\n"
                 << "\tlv2:name " << quoted (name) << " ;\n"
                 << "\trdfs:label " << quoted (name) << " .\n";
        };

        group ("in", "pg:InputGroup , pg:StereoGroup", "Input");
        group ("out", "pg:OutputGroup , pg:StereoGroup", "Output");
        group ("mono_in", "pg:InputGroup , pg:MonoGroup", "Input");
        group ("mono_out", "pg:OutputGroup , pg:MonoGroup", "Output");

        // The pages are described once, and the ports of both plug-ins point to them.
        for (const auto& page : controlGroups)
            group (page.symbol, "pg:Group", page.name);

        return text;
    }
} // namespace

// The processor is only a source of parameters here. Both plug-ins are described from the same
// one, so their controls agree in symbol, range and order.
juce::String Lv2Description::plugin (ZelmarAudioProcessor& processor)
{
    juce::String text (prefixes);

    // Describes the bundle's own property, so that tools which check or list the data find a
    // meaning for it. presets() writes its state under this same key.
    text << "\n<" << stateKey << ">\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"settings beside the ports\" ;\n"
         << "\trdfs:comment \"The MIDI pedal's controller, the window's zoom, the per-voicing memory and a preset's "
            "name, as XML.\" .\n";

    // This URN is spelled out again in the events and notify ports' atom:supports; a change has to
    // be made in all three places.
    text << "\n<urn:kovrin:dravik-orrel:Settings>\n"
         << "\ta rdfs:Class ;\n"
         << "\trdfs:label \"settings beside the ports\" ;\n"
         << "\trdfs:comment \"The MIDI pedal's controller, whether it is learning, and the window's zoom, between the "
            "window and the plug-in.\" .\n";

    text << "\n<" << oldStateKey << ">\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"saved state of 0.3\" ;\n"
         << "\trdfs:comment \"The whole state as version 0.3 saved it; read when restoring its projects.\" .\n";

    // The port change request feature comes with no description of its own in the system's LV2.
    text << "\n<" << lv2::portChangeRequestUri << ">\n"
         << "\ta lv2:Feature ;\n"
         << "\trdfs:label \"control input port change request\" .\n";

    // The counts 2 and 1 select the stereo and the mono description.
    text << groups() << pluginDescription (processor, 2) << pluginDescription (processor, 1);
    return text;
}

// The window, in a binary of its own: embedded in the host's window, driven by the host's idle
// calls, told the pedal meter's value as it changes. It resizes the host's window through
// ui:resize where the host offers it (jalv and Ardour do, undeclared), which LV2 has deprecated
// as a declaration, so none is made.
juce::String Lv2Description::ui()
{
    juce::String text (prefixes);

    // A host that cannot embed the window or call it when idle must not open it, as both features
    // are required; touch and urid:map are not. Each notification names a port of the stereo
    // plug-in by symbol: the meter arrives as a plain float, notify as whole atoms. Both symbols
    // must match those in portsOf.
    text << "\n<" << uiUri << ">\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
         << "\tlv2:optionalFeature ui:touch , urid:map ;\n"
         << "\tlv2:extensionData ui:idleInterface ;\n"
         << "\tui:portNotification [\n"
         << "\t\tui:plugin <" << pluginUri << "> ;\n"
         << "\t\tlv2:symbol \"pedal_meter\" ;\n"
         << "\t\tui:protocol ui:floatProtocol\n"
         << "\t] , [\n"
         << "\t\tui:plugin <" << pluginUri << "> ;\n"
         << "\t\tlv2:symbol \"notify\" ;\n"
         << "\t\tui:protocol atom:eventTransfer\n"
         << "\t] .\n";

    return text;
}

// Each preset sets every port, so that a host that applies only port values gets the preset's
// sound, and carries the state for the rest (its name and the per-voicing memory).
juce::String Lv2Description::presets()
{
    juce::String text (prefixes);

    for (const auto& preset : factoryPresets())
    {
        // A new processor for each preset starts from the defaults, so nothing from the preset
        // before can leak into the next one's values.
        ZelmarAudioProcessor scratch;
        // Stays ahead of the loop below, which reads the port values from the scratch that this
        // call was given.
        const auto state = hostStateOf (preset, scratch);

        text << "\n<" << presetUri (preset.name) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo " << appliesTo() << " ;\n"
             << "\trdfs:label " << quoted (preset.name) << " ;\n"
             << "\trdfs:comment " << quoted (preset.shows) << " ;\n";

        // Values are in the parameter's own units, on the same scale as the port's range, and not
        // normalised. They go through number() for each kind of parameter, so a switch that is on
        // reads 1.0 here. Only the parameters' ports are set: enabled and the song ports stay with
        // the host.
        for (auto* parameter : scratch.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                text << "\tlv2:port [ lv2:symbol " << quoted (ranged->getParameterID()) << " ; pset:value "
                     << number (scratch.parameters.getRawParameterValue (ranged->getParameterID())->load()) << " ] ;\n";

        // The parameters are taken out of the state because the port values above already carry
        // them, and two copies could disagree. The XML's own quotes come out escaped, so a="1" is
        // written as a=\"1\".
        text << "\tstate:state [ <" << stateKey << "> " << quoted (stateTextWithoutParameters (state)) << " ] .\n";
    }

    return text;
}

bool Lv2Description::writeBundle (const juce::File& bundle, const juce::String& dspBinary, const juce::String& uiBinary)
{
    // A directory that already exists counts as success, so a bundle can be written again over an
    // earlier one.
    if (const auto made = bundle.createDirectory(); made.failed())
    {
        std::cerr << "cannot make " << bundle.getFullPathName() << ": " << made.getErrorMessage() << std::endl;
        return false;
    }

    // The ports in dsp.ttl are read from this processor; presets() makes its own.
    ZelmarAudioProcessor processor;
    // The chain stops at the first file that fails: those before it stay on disk, those after it
    // are not written, and the false becomes the tool's exit code 1.
    return writeFile (bundle.getChildFile ("manifest.ttl"), manifest (dspBinary, uiBinary)) &&
           writeFile (bundle.getChildFile ("dsp.ttl"), plugin (processor)) &&
           writeFile (bundle.getChildFile ("ui.ttl"), ui()) &&
           writeFile (bundle.getChildFile ("presets.ttl"), presets());
}
} // namespace dravik::lv2

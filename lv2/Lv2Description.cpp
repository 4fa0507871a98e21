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
    const char* const prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
                                 "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                                 "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
    }

    // A float as Turtle reads it back to the same float: nine significant digits, and always a
    // decimal literal.
    juce::String number (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.9g", (double) value);
        juce::String literal (text);
        return literal.containsAnyOf (".eE") ? literal : literal + ".0";
    }

    // The unit a parameter's own text shows, where LV2 has one that reads the same numbers.
    // A fraction shown as a percentage has none: LV2's percent would read 0 to 1 as 0 to 1 %.
    // "Output" shows a bare number, but it is a gain in decibels.
    juce::String unitOf (const juce::RangedAudioParameter& parameter)
    {
        const auto text = parameter.getText (parameter.getDefaultValue(), 64);

        if (text.endsWith (" Hz"))
            return "units:hz";
        if (text.endsWith (" dB") || parameter.getParameterID() == ids::output)
            return "units:db";
        if (text.endsWith (" ms"))
            return "units:ms";
        if (text.endsWith (" %") && parameter.getNormalisableRange().end > 1.0f)
            return "units:pc";
        return {};
    }

    juce::String port (int index, const char* kind, const juce::String& symbol, const juce::String& name,
                       const juce::String& body)
    {
        return juce::String ("\t[\n") + "\t\ta " + kind + " ;\n" + "\t\tlv2:index " + juce::String (index) + " ;\n" +
               "\t\tlv2:symbol " + quoted (symbol) + " ;\n" + "\t\tlv2:name " + quoted (name) + " ;\n" + body + "\t]";
    }

    juce::String parameterPort (int index, const juce::RangedAudioParameter& parameter)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        juce::String body;

        body << "\t\tlv2:default " << number (defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (range.start) << " ;\n"
             << "\t\tlv2:maximum " << number (range.end) << " ;\n";

        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            body << "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n";
        }
        else if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        {
            body << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";

            for (int i = 0; i < choice->choices.size(); ++i)
                body << "\t\tlv2:scalePoint [ rdfs:label " << quoted (choice->choices[i]) << " ; rdf:value "
                     << number ((float) i) << " ] ;\n";
        }
        else
        {
            if (const auto unit = unitOf (parameter); unit.isNotEmpty())
                body << "\t\tunits:unit " << unit << " ;\n";

            // The knob's skew spreads its travel over decades, as a logarithmic port does.
            if (! juce::exactlyEqual (range.skew, 1.0f) && range.start > 0.0f)
                body << "\t\tlv2:portProperty pprop:logarithmic ;\n";
        }

        return port (index, "lv2:InputPort , lv2:ControlPort", parameter.getParameterID(), parameter.getName (64),
                     body);
    }

    juce::MemoryBlock hostStateOf (const FactoryPreset& preset, ZelmarAudioProcessor& scratch)
    {
        return PresetState::toHostState (PresetState::fromFactory (preset, scratch.parameters), preset.name, scratch);
    }

    bool writeFile (const juce::File& file, const juce::String& text)
    {
        if (file.replaceWithText (text, false, false, "\n"))
            return true;

        std::cerr << "cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
} // namespace

juce::String Lv2Description::presetUri (const juce::String& presetName)
{
    return juce::String (pluginUri) +
           ":preset:" + PresetLibrary::safeFileName (presetName).toLowerCase().replaceCharacter (' ', '-');
}

juce::String Lv2Description::manifest (const juce::String& dspBinary, const juce::String& uiBinary)
{
    juce::String text (prefixes);

    text << "\n<" << pluginUri << ">\n"
         << "\ta lv2:Plugin ;\n"
         << "\tlv2:binary <" << juce::URL::addEscapeChars (dspBinary, false) << "> ;\n"
         << "\trdfs:seeAlso <dsp.ttl> .\n";

    text << "\n<" << uiUri << ">\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:binary <" << juce::URL::addEscapeChars (uiBinary, false) << "> ;\n"
         << "\trdfs:seeAlso <ui.ttl> .\n";

    for (const auto& preset : factoryPresets())
        text << "\n<" << presetUri (preset.name) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:seeAlso <presets.ttl> .\n";

    return text;
}

juce::String Lv2Description::plugin (ZelmarAudioProcessor& processor)
{
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
    juce::String text (prefixes);

    text << "\n<" << stateKey << ">\n"
         << "\ta rdf:Property ;\n"
         << "\trdfs:label \"settings beside the ports\" ;\n"
         << "\trdfs:comment \"The MIDI pedal's controller, the window's zoom, the per-voicing memory and a preset's "
            "name, as XML.\" .\n";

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

    text << "\n<" << pluginUri << ">\n"
         << "\ta lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n"
         << "\tdoap:name \"Dravik Orrel\" ;\n"
         << "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n"
         << "\tdoap:maintainer [ foaf:name \"Kovrin\" ] ;\n"
         << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
         << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , bufsz:boundedBlockLength , opts:options ,\n"
         << "\t\t<" << lv2::portChangeRequestUri << "> ;\n"
         << "\topts:supportedOption bufsz:maxBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\tui:ui <" << uiUri << "> ;\n"
         << "\tlv2:port\n";

    juce::StringArray ports;
    ports.add (port ((int) inputLeft, "lv2:InputPort , lv2:AudioPort", "in_l", "Input Left", {}));
    ports.add (port ((int) inputRight, "lv2:InputPort , lv2:AudioPort", "in_r", "Input Right", {}));
    ports.add (port ((int) outputLeft, "lv2:OutputPort , lv2:AudioPort", "out_l", "Output Left", {}));
    ports.add (port ((int) outputRight, "lv2:OutputPort , lv2:AudioPort", "out_r", "Output Right", {}));
    ports.add (port ((int) events, "lv2:InputPort , atom:AtomPort", "events", "Events",
                     "\t\tatom:bufferType atom:Sequence ;\n"
                     "\t\tatom:supports midi:MidiEvent , time:Position , <urn:kovrin:dravik-orrel:Settings> ;\n"
                     "\t\tlv2:designation lv2:control ;\n"
                     "\t\tlv2:portProperty lv2:connectionOptional ;\n"));
    ports.add (port ((int) enabled, "lv2:InputPort , lv2:ControlPort", "enabled", "Enabled",
                     "\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n"
                     "\t\tlv2:designation lv2:enabled ;\n"
                     "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n"));
    ports.add (port ((int) latency, "lv2:OutputPort , lv2:ControlPort", "latency", "Latency",
                     "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1024 ;\n"
                     "\t\tlv2:designation lv2:latency ;\n"
                     "\t\tunits:unit units:frame ;\n"
                     "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"));
    // Where the pedal rests before the first block: what a host shows before it has run.
    ports.add (port ((int) pedal, "lv2:OutputPort , lv2:ControlPort", "pedal_meter", "Pedal Meter",
                     "\t\tlv2:default 0.5 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"));

    ports.add (port ((int) notify, "lv2:OutputPort , atom:AtomPort", "notify", "Notify",
                     "\t\tatom:bufferType atom:Sequence ;\n"
                     "\t\tatom:supports <urn:kovrin:dravik-orrel:Settings> ;\n"
                     "\t\trsz:minimumSize 1024 ;\n"
                     "\t\tlv2:portProperty lv2:connectionOptional ;\n"));

    int index = (int) firstParameter;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ports.add (parameterPort (index++, *ranged));

    // The song as a host that keeps designated ports current tells it; no control of the sound,
    // so generic windows leave them out.
    const auto songPort = [] (const char* range, const char* designation, const char* more)
    {
        return juce::String (range) + "\t\tlv2:designation " + designation + " ;\n" + more +
               "\t\tlv2:portProperty lv2:connectionOptional , pprop:notOnGUI ;\n";
    };
    ports.add (port ((int) songTempo, "lv2:InputPort , lv2:ControlPort", "song_bpm", "Song Tempo",
                     songPort ("\t\tlv2:default 120 ;\n\t\tlv2:minimum 20 ;\n\t\tlv2:maximum 300 ;\n",
                               "time:beatsPerMinute", "\t\tunits:unit units:bpm ;\n")));
    ports.add (
        port ((int) songBeatsPerBar, "lv2:InputPort , lv2:ControlPort", "song_beats_per_bar", "Song Beats per Bar",
              songPort ("\t\tlv2:default 4 ;\n\t\tlv2:minimum 1 ;\n\t\tlv2:maximum 16 ;\n", "time:beatsPerBar", "")));
    ports.add (port ((int) songSpeed, "lv2:InputPort , lv2:ControlPort", "song_speed", "Song Speed",
                     songPort ("\t\tlv2:default 1 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n", "time:speed", "")));

    text << ports.joinIntoString (" ,\n") << " .\n";
    return text;
}

// The window, in a binary of its own: embedded in the host's window, driven by the host's idle
// calls, told the pedal meter's value as it changes. It resizes the host's window through
// ui:resize where the host offers it (jalv and Ardour do, undeclared), which LV2 has deprecated
// as a declaration, so none is made.
juce::String Lv2Description::ui()
{
    juce::String text (prefixes);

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
        ZelmarAudioProcessor scratch;
        const auto state = hostStateOf (preset, scratch);

        text << "\n<" << presetUri (preset.name) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:label " << quoted (preset.name) << " ;\n"
             << "\trdfs:comment " << quoted (preset.shows) << " ;\n";

        for (auto* parameter : scratch.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                text << "\tlv2:port [ lv2:symbol " << quoted (ranged->getParameterID()) << " ; pset:value "
                     << number (scratch.parameters.getRawParameterValue (ranged->getParameterID())->load()) << " ] ;\n";

        text << "\tstate:state [ <" << stateKey << "> " << quoted (stateTextWithoutParameters (state)) << " ] .\n";
    }

    return text;
}

bool Lv2Description::writeBundle (const juce::File& bundle, const juce::String& dspBinary, const juce::String& uiBinary)
{
    if (const auto made = bundle.createDirectory(); made.failed())
    {
        std::cerr << "cannot make " << bundle.getFullPathName() << ": " << made.getErrorMessage() << std::endl;
        return false;
    }

    ZelmarAudioProcessor processor;
    return writeFile (bundle.getChildFile ("manifest.ttl"), manifest (dspBinary, uiBinary)) &&
           writeFile (bundle.getChildFile ("dsp.ttl"), plugin (processor)) &&
           writeFile (bundle.getChildFile ("ui.ttl"), ui()) &&
           writeFile (bundle.getChildFile ("presets.ttl"), presets());
}
} // namespace dravik::lv2

#!/usr/bin/env bash
# What an LV2 host learns of the built bundle before it loads any code: lilv's own tools
# (lv2ls, lv2info) find and describe it, and the description's statements, read as plain
# triples by serdi, hold the fifteen parameters with their ranges, defaults, units and
# mappings. Usage: lv2-description-test.sh "<path to Dravik Orrel.lv2>"
set -uo pipefail
bundle="$1"
uri="urn:kovrin:dravik-orrel"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):/usr/lib/lv2"

failures=0
expect()
{
    local what="$1" pattern="$2" text="$3"
    if grep -qE -- "$pattern" <<<"$text"; then
        echo "ok: $what"
    else
        echo "FAIL: $what (no line matching: $pattern)"
        failures=$((failures + 1))
    fi
}
expect_not()
{
    local what="$1" pattern="$2" text="$3"
    if grep -qE -- "$pattern" <<<"$text"; then
        echo "FAIL: $what (a line matches: $pattern)"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

listed=$(timeout 60 lv2ls)
[[ $(grep -cx "$uri" <<<"$listed") -eq 1 ]] && echo "ok: lv2ls lists the plug-in once" \
    || { echo "FAIL: lv2ls lists the plug-in $(grep -cx "$uri" <<<"$listed") times"; failures=$((failures + 1)); }

info=$(timeout 60 lv2info "$uri")
expect "its name" $'^\tName: +Dravik Orrel$' "$info"
expect "filed under filters" $'^\tClass: +Filter Plugin$' "$info"
expect "its maker" $'^\tAuthor: +Kovrin$' "$info"
expect_not "no empty e-mail or web links" "Email|Homepage" "$info"
expect "latency reported by a port" "Has latency: +yes, reported by port 6" "$info"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 in latency; do
    expect "port $symbol" "Symbol: +$symbol$" "$info"
done
expect "the editor" "Class: +http://lv2plug.in/ns/extensions/ui#X11UI" "$info"
expect "state is saved" "Extension Data: +http://lv2plug.in/ns/ext/state#interface" "$info"

lv2="http://lv2plug.in/ns/lv2core#"
units="http://lv2plug.in/ns/extensions/units#"

# A description serdi cannot read whole yields fewer statements or none, and a check that a
# statement is absent would then pass on nothing: each file must parse, and must name the plug-in.
for file in dsp.ttl manifest.ttl presets.ttl; do
    if errors=$(serdi -b -i turtle -o ntriples "$bundle/$file" 2>&1 >/dev/null); then
        echo "ok: $file parses"
    else
        echo "FAIL: $file does not parse: $errors"
        failures=$((failures + 1))
    fi
done
triples=$(serdi -b -i turtle -o ntriples "$bundle/dsp.ttl" 2>/dev/null)
manifest=$(serdi -b -i turtle -o ntriples "$bundle/manifest.ttl" 2>/dev/null)
expect "dsp.ttl describes the plug-in" "^<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${lv2}Plugin>" "$triples"
expect "manifest.ttl names the plug-in" "^<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${lv2}Plugin>" "$manifest"
expect_not "no nameless preset for the plug-in's one program" "^<$uri:preset1> " "$manifest"

# The factory presets: listed by lv2info under their names, each restoring the plug-in's state
# through its state interface (the one property JUCE's LV2 wrapper stores).
presets=$(serdi -b -i turtle -o ntriples "$bundle/presets.ttl" 2>/dev/null)
labels=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { sub (/^\t +/, ""); print; next } { on = 0 }' <<<"$info")
[[ $(grep -c . <<<"$labels") -eq 12 ]] && echo "ok: lv2info lists twelve presets" \
    || { echo "FAIL: lv2info lists these presets: $labels"; failures=$((failures + 1)); }
expect "among them Glow Lead" "^Glow Lead$" "$labels"
[[ $(grep -cE "^_:[^ ]+ <$uri:StateString> " <<<"$presets") -eq 12 ]] && echo "ok: each preset holds a saved state" \
    || { echo "FAIL: not every preset holds a saved state"; failures=$((failures + 1)); }
expect_not "no preset names a program" "<$uri:Program>" "$presets"

expect "the MIDI input" "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" "$triples"

# id, label, minimum, maximum, default, unit ("" for none), logarithmic (1 or 0)
while read -r id label minimum maximum default unit logarithmic; do
    subject="<$uri:$id>"
    label="${label//_/ }"
    expect "$id is a parameter" "^$subject <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${lv2}Parameter>" "$triples"
    expect "$id is written by the host" "^<$uri> <http://lv2plug.in/ns/ext/patch#writable> $subject" "$triples"
    expect "$id is named $label" "^$subject <http://www.w3.org/2000/01/rdf-schema#label> \"$label\"" "$triples"
    for bound in minimum:$minimum maximum:$maximum default:$default; do
        expect "$id ${bound%%:*} ${bound#*:}" "^$subject <${lv2}${bound%%:*}> \"${bound#*:}\"" "$triples"
    done
    if [[ "$unit" != - ]]; then
        expect "$id in $unit" "^$subject <${units}unit> <${units}$unit>" "$triples"
    else
        expect_not "$id without a unit" "^$subject <${units}unit>" "$triples"
    fi
    if [[ "$logarithmic" == 1 ]]; then
        expect "$id mapped logarithmically" "^$subject <${lv2}portProperty> <http://lv2plug.in/ns/ext/port-props#logarithmic>" "$triples"
    fi
done <<'EOF'
position Position 0 1 0.5 - 0
mode Mode 0 3 0 - 0
output Output -12 12 0 db 0
pedallow Pedal_Low -0.25 1.25 0 - 0
pedalhigh Pedal_High -0.25 1.25 1 - 0
invert Invert 0 1 0 - 0
wahlow Low_Freq 50 1500 300 hz 1
wahhigh High_Freq 500 5000 2000 hz 1
elec_iron Iron -1 1 0 - 0
elec_sag Sag -1 1 0 - 0
elec_presence Presence -6 6 0 db 0
elec_depth Depth -6 6 0 db 0
elec_air Air 0 6 0 db 0
elec_glow Glow 0 1 0 - 0
hush Shush 0 1 0 - 0
pedal_source Source 0 2 0 - 0
env_sensitivity Sensitivity -24 24 0 db 0
env_attack Attack 1 200 10 ms 1
env_release Release 10 2000 200 ms 1
env_direction Direction 0 1 0 - 0
lfo_rate Rate 0.05 10 1 hz 1
lfo_sync Sync 0 10 0 - 0
lfo_shape Shape 0 2 0 - 0
EOF

expect "mode is an enumeration" "^<$uri:mode> <${lv2}portProperty> <${lv2}enumeration>" "$triples"
for voicing in Kingston Chicago Seattle Manual; do
    expect "mode offers $voicing" "\"$voicing\"" "$triples"
done
for choice in pedal_source env_direction lfo_sync lfo_shape; do
    expect "$choice is an enumeration" "^<$uri:$choice> <${lv2}portProperty> <${lv2}enumeration>" "$triples"
done
for name in Envelope LFO Down "1/4 T" Triangle Random; do
    expect "a choice offers $name" "\"$name\"" "$triples"
done
expect "invert is a toggle" "^<$uri:invert> <${lv2}portProperty> <${lv2}toggled>" "$triples"

exit $((failures > 0))

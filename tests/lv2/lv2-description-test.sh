#!/usr/bin/env bash
# What an LV2 host learns of the built bundle before it loads any code: LV2's own schemas
# (lv2_validate) find nothing to report; lilv's tools find the plug-in once and describe every
# parameter as a control port in the host's order, with its real range, default, unit and
# mapping, the fixed ports with their roles, no required feature, the window (requiring its
# parent and idle calls, declaring nothing deprecated) and the twelve factory presets, each
# setting every port. Usage: lv2-description-test.sh "<path to Dravik Orrel.lv2>"
set -uo pipefail
bundle="$1"
uri="urn:kovrin:dravik-orrel"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):/usr/lib/lv2"
lv2="http://lv2plug.in/ns/lv2core#"
units="http://lv2plug.in/ns/extensions/units#"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
check() { local what="$1"; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
check_not() { local what="$1"; shift; if "$@"; then fail "$what"; else ok "$what"; fi; }
has() { grep -qE -- "$1" <<<"$2"; }

# lv2_validate reads paths without spaces only: it gets a copy of the description.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$bundle"/*.ttl "$copy/"
report=$(timeout 120 lv2_validate "$copy"/*.ttl 2>&1)
if grep -q '^Found 0 errors among' <<<"$report" && ! grep -q "Skipping file $copy" <<<"$report"; then
    ok "lv2_validate reports nothing"
else
    echo "$report" | grep -v '^Skipping file /usr' | tail -20
    fail "lv2_validate"
fi

# A description serdi cannot read whole yields fewer statements or none, and a check that a
# statement is absent would then pass on nothing: each file must parse.
for file in manifest.ttl dsp.ttl ui.ttl presets.ttl; do
    check "$file parses" serdi -b -q -i turtle -o ntriples "$bundle/$file" >/dev/null
done

[[ $(timeout 60 lv2ls | grep -cx "$uri") -eq 1 ]] && ok "lv2ls lists the plug-in once" || fail "lv2ls does not list it once"

info=$(timeout 60 lv2info "$uri")
check "its name" has $'^\tName: +Dravik Orrel$' "$info"
check "filed under filters" has $'^\tClass: +Filter Plugin$' "$info"
check "its maker" has $'^\tAuthor: +Kovrin$' "$info"
check_not "no empty e-mail or web links" has "Email|Homepage" "$info"
check_not "requires no feature" has 'Required Features' "$info"
check "reports its latency on port 6" has 'Has latency: +yes, reported by port 6' "$info"
check "its window" has "Class: +http://lv2plug.in/ns/extensions/ui#X11UI" "$info"
check "its state is saved" has "Extension Data: +http://lv2plug.in/ns/ext/state#interface" "$info"
[[ $(grep -cE $'^\t\tSymbol: ' <<<"$info") -eq 38 ]] && ok "38 ports" \
    || fail "$(grep -cE $'^\t\tSymbol: ' <<<"$info") ports instead of 38"

symbols=$(grep -E $'^\t\tSymbol: ' <<<"$info" | awk '{ print $2 }' | tr '\n' ' ')
expected="in_l in_r out_l out_r events enabled latency pedal_meter notify position mode output pedallow pedalhigh invert wahlow wahhigh elec_iron elec_sag elec_presence elec_depth elec_air elec_glow hush pedal_source env_sensitivity env_attack env_release env_direction lfo_rate lfo_sync lfo_shape engage_mode engage_threshold engage_delay song_bpm song_beats_per_bar song_speed "
[[ "$symbols" == "$expected" ]] && ok "the ports in the host's parameter order" || fail "ports: $symbols"

# The window requires exactly what it cannot start without (the host's window to embed in, and
# its idle calls), so a checker that gives it only those sees it start; it declares nothing that
# LV2 has deprecated (ui:resize, which it still uses where a host offers it).
ui_triples=$(cd "$bundle" && serdi -i turtle -o ntriples -p x ui.ttl 2>/dev/null)
ui_ns="http://lv2plug.in/ns/extensions/ui#"
required=$(grep -F "<${lv2}requiredFeature>" <<<"$ui_triples" | grep -oE '<[^>]+> \.$' | sort | tr '\n' ' ')
[[ "$required" == "<${ui_ns}idleInterface> . <${ui_ns}parent> . " ]] && ok "the window requires its parent and idle calls" \
    || fail "the window requires: $required"
check_not "the window declares no deprecated ui:resize" grep -qF "<${ui_ns}resize>" <<<"$ui_triples"

# The song's ports after every parameter's, designated for the hosts that keep them current.
song_ports=$(cd "$bundle" && serdi -i turtle -o ntriples -p x dsp.ttl 2>/dev/null | grep -F "<${lv2}designation> <http://lv2plug.in/ns/ext/time#" | grep -oE 'time#[A-Za-z]+' | sort | tr '\n' ' ')
[[ "$song_ports" == "time#beatsPerBar time#beatsPerMinute time#speed " ]] && ok "the song's tempo, meter and speed ports" \
    || fail "the song's ports designate: $song_ports"

# The statements themselves, read as triples.
triples=$(cd "$bundle" && serdi -i turtle -o ntriples -p x dsp.ttl 2>/dev/null)
for property in "designation> <${lv2}enabled" "designation> <${lv2}latency" "${lv2}enumeration" "${lv2}toggled" \
    "hardRTCapable" "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/midi#MidiEvent>" \
    "<http://lv2plug.in/ns/ext/atom#supports> <http://lv2plug.in/ns/ext/time#Position>"; do
    check "$property" has "$property" "$triples"
done
check_not "no parameter is also a property" has "${lv2}Parameter" "$triples"

# Each parameter's port as lilv reads it: symbol|name|minimum|maximum|default|properties.
ports=$(awk -F': +' '
    /^\tPort [0-9]+:/ { if (symbol != "") print line; symbol = ""; line = ""; properties = ""; next }
    /^\t\tSymbol:/ { symbol = $2; line = $2 }
    /^\t\t(Name|Minimum|Maximum|Default):/ { line = line "|" $2 }
    /port-props#logarithmic|#enumeration|#toggled/ { n = split ($0, word, "#"); line = line "|" word[n] }
    END { if (symbol != "") print line }' <<<"$info")
# The unit a port's blank node carries, if any.
unit_of()
{
    local node
    node=$(grep -E "<${lv2}symbol> \"$1\" \.$" <<<"$triples" | awk '{ print $1 }')
    grep -E "^$node <${units}unit> " <<<"$triples" | sed -E 's/.*#([a-z]+)> \.$/\1/'
}

# symbol, name, minimum, maximum, default, unit (- for none), mapping (- for linear)
while read -r symbol name minimum maximum default unit mapping; do
    name="${name//_/ }"
    row="$symbol|$name|$minimum|$maximum|$default"
    [[ "$mapping" != - ]] && row+="|$mapping"
    got=$(grep -E "^$symbol\|" <<<"$ports" | sed -E 's/\|(enumeration)\|integer$/|\1/; s/\|integer\|(enumeration)$/|\1/')
    [[ "$got" == "$row" ]] && ok "$symbol" || fail "$symbol reads '$got', not '$row'"
    got_unit=$(unit_of "$symbol")
    [[ "${got_unit:--}" == "$unit" ]] && ok "$symbol in ${unit}" || fail "$symbol in '${got_unit}', not $unit"
done <<'EOF'
position Position 0.000000 1.000000 0.500000 - -
mode Mode 0.000000 3.000000 0.000000 - enumeration
output Output -12.000000 12.000000 0.000000 db -
pedallow Pedal_Low -0.250000 1.250000 0.000000 - -
pedalhigh Pedal_High -0.250000 1.250000 1.000000 - -
invert Invert 0.000000 1.000000 0.000000 - toggled
wahlow Low_Freq 50.000000 1500.000000 300.000000 hz logarithmic
wahhigh High_Freq 500.000000 5000.000000 2000.000000 hz logarithmic
elec_iron Iron -1.000000 1.000000 0.000000 - -
elec_sag Sag -1.000000 1.000000 0.000000 - -
elec_presence Presence -6.000000 6.000000 0.000000 db -
elec_depth Depth -6.000000 6.000000 0.000000 db -
elec_air Air 0.000000 6.000000 0.000000 db -
elec_glow Glow 0.000000 1.000000 0.000000 - -
hush Shush 0.000000 1.000000 0.000000 - -
pedal_source Source 0.000000 2.000000 0.000000 - enumeration
env_sensitivity Sensitivity -24.000000 24.000000 0.000000 db -
env_attack Attack 1.000000 200.000000 10.000000 ms logarithmic
env_release Release 10.000000 2000.000000 200.000000 ms logarithmic
env_direction Direction 0.000000 1.000000 0.000000 - enumeration
lfo_rate Rate 0.050000 10.000000 1.000000 hz logarithmic
lfo_sync Sync 0.000000 10.000000 0.000000 - enumeration
lfo_shape Shape 0.000000 2.000000 0.000000 - enumeration
engage_mode Engage 0.000000 3.000000 0.000000 - enumeration
engage_threshold Threshold 1.000000 25.000000 5.000000 pc -
engage_delay Off_Delay 0.000000 3000.000000 500.000000 ms -
EOF

for name in Kingston Chicago Seattle Manual Envelope LFO Down "1/4 T" Triangle Random Auto Latch Toggle; do
    check "a choice offers $name" has "\"$name\"" "$triples"
done

# The factory presets: listed by lv2info under their names, each setting all 26 parameters'
# ports and keeping the rest (its name) in its state.
labels=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { sub (/^\t +/, ""); print; next } { on = 0 }' <<<"$info")
[[ $(grep -c . <<<"$labels") -eq 12 ]] && ok "lv2info lists twelve presets" || fail "lv2info lists these presets: $labels"
check "among them Glow Lead" has "^Glow Lead$" "$labels"
presets=$(cd "$bundle" && serdi -i turtle -o ntriples -p x presets.ttl 2>/dev/null)
[[ $(grep -c "<${lv2}port> " <<<"$presets") -eq $((12 * 26)) ]] && ok "each preset sets every parameter's port" \
    || fail "$(grep -c "<${lv2}port> " <<<"$presets") port values instead of $((12 * 26))"
[[ $(grep -c "<http://lv2plug.in/ns/ext/state#state> " <<<"$presets") -eq 12 ]] && ok "each preset keeps a state" \
    || fail "not every preset keeps a state"

echo "$failures failed"
((failures == 0))

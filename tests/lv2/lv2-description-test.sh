#!/usr/bin/env bash
# What an LV2 host learns of the built bundle before it loads any code: LV2's own schemas
# (lv2_validate) find nothing to report; lilv's tools find the stereo and the mono plug-in once
# each and describe every parameter as a control port in the host's order, with its real range,
# default, unit and mapping, the fixed ports with their roles, the song's ports, no required
# feature, the window (requiring its parent and idle calls, declaring nothing deprecated) and the
# twelve factory presets, each setting every port and applying to both plug-ins; and what a
# pedalboard's browser reads: the audio in stereo and mono groups, the controls' pages and
# priorities, a line on every control, the brand and label, short names.
# Usage: lv2-description-test.sh "<path to Dravik Orrel.lv2>"
set -uo pipefail
bundle="$1"
uri="urn:kovrin:dravik-orrel"
mono="urn:kovrin:dravik-orrel:mono"
here="$(cd "$(dirname "$0")" && pwd)"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):/usr/lib/lv2"
lv2="http://lv2plug.in/ns/lv2core#"
units="http://lv2plug.in/ns/extensions/units#"
pg="http://lv2plug.in/ns/ext/port-groups#"
xsd="http://www.w3.org/2001/XMLSchema#"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
check() { local what="$1"; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
check_not() { local what="$1"; shift; if "$@"; then fail "$what"; else ok "$what"; fi; }
has() { grep -qE -- "$1" <<<"$2"; }

# lv2_validate reads paths without spaces only: it gets a copy of the description, and the
# terms pedalboard hosts read that Debian's LV2 schemas do not define.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$bundle"/*.ttl "$copy/"
report=$(timeout 120 lv2_validate "$copy"/*.ttl "$here/pedalboard-terms.ttl" 2>&1)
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

for plugin in "$uri" "$mono"; do
    [[ $(timeout 60 lv2ls | grep -cx "$plugin") -eq 1 ]] && ok "lv2ls lists $plugin once" || fail "lv2ls does not list $plugin once"
done

info=$(timeout 60 lv2info "$uri")
mono_info=$(timeout 60 lv2info "$mono")
check "its name" has $'^\tName: +Dravik Orrel$' "$info"
check "the mono one's name" has $'^\tName: +Dravik Orrel Mono$' "$mono_info"
for described in "$info" "$mono_info"; do
    check "filed under filters" has $'^\tClass: +Filter Plugin$' "$described"
    check "its maker" has $'^\tAuthor: +Kovrin$' "$described"
    check "its maker's address" has $'^\tAuthor Email: +mailto:dravik-orrel@kovrin.example$' "$described"
    check "its home page" has $'^\tAuthor Homepage: +https://kovrin.example/dravik-orrel$' "$described"
    check_not "requires no feature" has 'Required Features' "$described"
    check "its state is saved" has "Extension Data: +http://lv2plug.in/ns/ext/state#interface" "$described"
done
check "reports its latency on port 6" has 'Has latency: +yes, reported by port 6' "$info"
check "the mono one on port 4" has 'Has latency: +yes, reported by port 4' "$mono_info"
check "its window" has "Class: +http://lv2plug.in/ns/extensions/ui#X11UI" "$info"
[[ $(grep -cE $'^\t\tSymbol: ' <<<"$info") -eq 38 ]] && ok "38 ports" \
    || fail "$(grep -cE $'^\t\tSymbol: ' <<<"$info") ports instead of 38"

symbols=$(grep -E $'^\t\tSymbol: ' <<<"$info" | awk '{ print $2 }' | tr '\n' ' ')
expected="in_l in_r out_l out_r events enabled latency pedal_meter notify position mode output pedallow pedalhigh invert wahlow wahhigh elec_iron elec_sag elec_presence elec_depth elec_air elec_glow hush pedal_source env_sensitivity env_attack env_release env_direction lfo_rate lfo_sync lfo_shape engage_mode engage_threshold engage_delay song_bpm song_beats_per_bar song_speed "
[[ "$symbols" == "$expected" ]] && ok "the ports in the host's parameter order" || fail "ports: $symbols"
mono_symbols=$(grep -E $'^\t\tSymbol: ' <<<"$mono_info" | awk '{ print $2 }' | tr '\n' ' ')
mono_expected="in out ${expected#in_l in_r out_l out_r }"
[[ "$mono_symbols" == "$mono_expected" ]] && ok "the mono one's ports: one input, one output, then the same" \
    || fail "mono ports: $mono_symbols"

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
song_ports=$(cd "$bundle" && serdi -i turtle -o ntriples -p x dsp.ttl 2>/dev/null | grep -F "<${lv2}designation> <http://lv2plug.in/ns/ext/time#" | grep -oE 'time#[A-Za-z]+' | sort -u | tr '\n' ' ')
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
ports_of()
{
    awk -F': +' '
        /^\tPort [0-9]+:/ { if (symbol != "") print line; symbol = ""; line = ""; properties = ""; next }
        /^\t\tSymbol:/ { symbol = $2; line = $2 }
        /^\t\t(Name|Minimum|Maximum|Default):/ { line = line "|" $2 }
        /port-props#logarithmic|#enumeration|#toggled/ { n = split ($0, word, "#"); line = line "|" word[n] }
        END { if (symbol != "") print line }' <<<"$1"
}
ports=$(ports_of "$info")
mono_ports=$(ports_of "$mono_info")

# Every statement about a port, one a line: "plugin|symbol|property|value", the property by its
# name in its namespace, a literal without its quotes and with its type after ^^ (integer,
# decimal), a URI without its brackets.
facts=$(awk '
    function value(text,    type) {
        if (text ~ /^</) { gsub (/[<>]/, "", text); return text }
        if (match (text, /"\^\^<[^>]*>$/)) {
            type = substr (text, RSTART + 4, RLENGTH - 5); sub (/.*#/, "", type)
            text = substr (text, 2, RSTART - 2)
            return text "^^" type
        }
        sub (/^"/, "", text); sub (/"$/, "", text); return text
    }
    {
        subject = $1; predicate = $2; object = $0
        sub (/^[^ ]+ [^ ]+ /, "", object); sub (/ \.$/, "", object)
        if (NR == FNR) {
            if (predicate == "<http://lv2plug.in/ns/lv2core#port>") owner[object] = value(subject)
            if (predicate == "<http://lv2plug.in/ns/lv2core#symbol>") symbol[subject] = value(object)
            next
        }
        if (subject in owner) {
            n = split (predicate, part, /[#>]/)
            print owner[subject] "|" symbol[subject] "|" part[n - 1] "|" value(object)
        }
    }' <(cat <<<"$triples") <(cat <<<"$triples"))
fact() { grep -F -- "$1|$2|$3|" <<<"$facts" | cut -d'|' -f4- | sort | tr '\n' ' ' | sed 's/ $//'; }

# symbol, name, minimum, maximum, default, unit (- for none), mapping (- for linear), the page a
# pedalboard shows it on, its display priority (the highest first); the same in both plug-ins
while read -r symbol name minimum maximum default unit mapping group priority; do
    name="${name//_/ }"
    row="$symbol|$name|$minimum|$maximum|$default"
    [[ "$mapping" != - ]] && row+="|$mapping"
    for plugin in "$uri" "$mono"; do
        listed=$ports
        [[ $plugin == "$mono" ]] && listed=$mono_ports
        got=$(grep -E "^$symbol\|" <<<"$listed" | sed -E 's/\|(enumeration)\|integer$/|\1/; s/\|integer\|(enumeration)$/|\1/')
        [[ "$got" == "$row" ]] && ok "$plugin $symbol" || fail "$plugin $symbol reads '$got', not '$row'"
        got=$(fact "$plugin" "$symbol" unit)
        [[ "${got:-$units-}" == "$units$unit" ]] && ok "$symbol in ${unit}" || fail "$plugin $symbol in '$got', not $unit"
        got=$(fact "$plugin" "$symbol" group)
        [[ "$got" == "$uri:group:$group" ]] && ok "$symbol on the $group page" \
            || fail "$plugin $symbol in group '$got', not $group"
        got="$(fact "$plugin" "$symbol" displayPriority)"
        [[ "$got" == "$priority^^integer $priority^^integer" ]] && ok "$symbol at priority $priority, in both terms" \
            || fail "$plugin $symbol at priority '$got', not $priority in lv2: and pprop:"
    done
done <<'EOF'
position Position 0.000000 1.000000 0.500000 - - wah 26
mode Mode 0.000000 3.000000 0.000000 - enumeration wah 25
output Output -12.000000 12.000000 0.000000 db - wah 23
pedallow Pedal_Low -0.250000 1.250000 0.000000 - - travel 22
pedalhigh Pedal_High -0.250000 1.250000 1.000000 - - travel 21
invert Invert 0.000000 1.000000 0.000000 - toggled travel 20
wahlow Low_Freq 50.000000 1500.000000 300.000000 hz logarithmic frequencies 19
wahhigh High_Freq 500.000000 5000.000000 2000.000000 hz logarithmic frequencies 18
elec_iron Iron -1.000000 1.000000 0.000000 - - electronics 17
elec_sag Sag -1.000000 1.000000 0.000000 - - electronics 16
elec_presence Presence -6.000000 6.000000 0.000000 db - electronics 15
elec_depth Depth -6.000000 6.000000 0.000000 db - electronics 14
elec_air Air 0.000000 6.000000 0.000000 db - finish 13
elec_glow Glow 0.000000 1.000000 0.000000 - - finish 12
hush Shush 0.000000 1.000000 0.000000 - - finish 11
pedal_source Source 0.000000 2.000000 0.000000 - enumeration wah 24
env_sensitivity Sensitivity -24.000000 24.000000 0.000000 db - envelope 10
env_attack Attack 1.000000 200.000000 10.000000 ms logarithmic envelope 9
env_release Release 10.000000 2000.000000 200.000000 ms logarithmic envelope 8
env_direction Direction 0.000000 1.000000 0.000000 - enumeration envelope 7
lfo_rate Rate 0.050000 10.000000 1.000000 hz logarithmic lfo 6
lfo_sync Sync 0.000000 10.000000 0.000000 - enumeration lfo 5
lfo_shape Shape 0.000000 2.000000 0.000000 - enumeration lfo 4
engage_mode Engage 0.000000 3.000000 0.000000 - enumeration engage 3
engage_threshold Threshold 1.000000 25.000000 5.000000 pc - engage 2
engage_delay Off_Delay 0.000000 3000.000000 500.000000 ms - engage 1
EOF

# The pages as a host names them, each small enough for one screen of a pedalboard.
while read -r group name; do
    name="${name//_/ }"
    got=$(grep -F "<$uri:group:$group> <${lv2}name> " <<<"$triples" | sed -E 's/.*> "(.*)" \.$/\1/')
    [[ "$got" == "$name" ]] && ok "the $group page is named $name" || fail "the $group page is named '$got', not $name"
    check "the $group page is a port group" \
        has "^<$uri:group:$group> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${pg}Group>" "$triples"
    count=$(grep -F "$uri|" <<<"$facts" | grep -cF "|group|$uri:group:$group")
    ((count >= 1 && count <= 4)) && ok "the $group page holds $count controls" || fail "the $group page holds $count controls"
done <<'EOF'
wah Wah
travel Pedal_Travel
frequencies Frequencies
electronics Electronics
finish Air,_Glow,_Shush
envelope Envelope
lfo LFO
engage Engage
EOF

# The audio as a host lays it out: a stereo group each way with left and right, or a mono one
# with its centre (JUCE's LV2 hosting makes its buses of them).
while read -r plugin symbol group classes designation; do
    got=$(fact "$plugin" "$symbol" group)
    [[ "$got" == "$uri:group:$group" ]] && ok "$symbol in the $group group" || fail "$plugin $symbol in group '$got', not $group"
    got=$(fact "$plugin" "$symbol" designation)
    [[ "$got" == "$pg$designation" ]] && ok "$symbol is the $designation channel" || fail "$plugin $symbol designated '$got'"
    for class in ${classes//,/ }; do
        check "the $group group is a $class" \
            has "^<$uri:group:$group> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${pg}$class>" "$triples"
    done
done <<EOF
$uri in_l in InputGroup,StereoGroup left
$uri in_r in InputGroup,StereoGroup right
$uri out_l out OutputGroup,StereoGroup left
$uri out_r out OutputGroup,StereoGroup right
$mono in mono_in InputGroup,MonoGroup center
$mono out mono_out OutputGroup,MonoGroup center
EOF
for plugin in "$uri" "$mono"; do
    main="$uri:group:in $uri:group:out "
    [[ $plugin == "$mono" ]] && main="$uri:group:mono_in $uri:group:mono_out "
    got=$(grep -E "^<$plugin> <${pg}main(In|Out)put> " <<<"$triples" | awk '{ gsub (/[<>]/, "", $3); print $3 }' | sort | tr '\n' ' ')
    [[ "$got" == "$main" ]] && ok "$plugin's main input and output are its groups" || fail "$plugin's main groups: $got"
done

# A line on every control port of either plug-in; integer ports' ranges written as integers.
for plugin in "$uri" "$mono"; do
    for symbol in $(grep -F "$plugin|" <<<"$facts" | grep -F "|type|${lv2}ControlPort" | cut -d'|' -f2); do
        comment=$(fact "$plugin" "$symbol" comment)
        [[ -n "$comment" && "$comment" != *'\n'* ]] && ok "$symbol says what it does" \
            || fail "$plugin $symbol has no one-line comment"
        [[ $(fact "$plugin" "$symbol" portProperty) == *"${lv2}integer"* ]] || continue
        for bound in minimum maximum default; do
            got=$(fact "$plugin" "$symbol" "$bound")
            [[ -z "$got" || "$got" == *"^^integer" ]] && ok "$symbol's $bound an integer" \
                || fail "$plugin $symbol's $bound is $got"
        done
    done
done

# What MOD's browser shows (a brand of at most 16 characters, 11 by its guideline, a label of at
# most 24), a line on the plug-in, and a short name of at most 16 wherever a name is longer.
literal_of() { grep -F "<$1> <$2> " <<<"$triples" | sed -E 's/.*> "(.*)" \.$/\1/'; }
while read -r plugin label; do
    label="${label//_/ }"
    brand=$(literal_of "$plugin" http://moddevices.com/ns/mod#brand)
    [[ "$brand" == Kovrin && ${#brand} -le 11 ]] && ok "$plugin's brand" || fail "$plugin's brand is '$brand'"
    got=$(literal_of "$plugin" http://moddevices.com/ns/mod#label)
    [[ "$got" == "$label" && ${#got} -le 24 ]] && ok "$plugin's label" || fail "$plugin's label is '$got'"
    for property in http://www.w3.org/2000/01/rdf-schema#comment http://usefulinc.com/ns/doap#shortdesc; do
        [[ -n "$(literal_of "$plugin" "$property")" ]] && ok "$plugin says what it is (${property##*#})" \
            || fail "$plugin has no ${property##*#}"
    done
done <<EOF
$uri Dravik_Orrel
$mono Dravik_Orrel_Mono
EOF
while IFS='|' read -r subject name; do
    short=$(grep -F "$subject <${lv2}shortName> " <<<"$triples" | sed -E 's/.*> "(.*)" \.$/\1/')
    if ((${#name} > 16)); then
        [[ -n "$short" && ${#short} -le 16 ]] && ok "'$name' has a short name, '$short'" \
            || fail "'$name' has no short name of 16 or fewer"
    elif [[ -n "$short" ]]; then
        ((${#short} <= 16)) && ok "'$name' has a short name, '$short'" || fail "the short name '$short' is longer than 16"
    fi
done < <(grep -E "<(${lv2}name|http://usefulinc.com/ns/doap#name)> " <<<"$triples" | sed -E 's/^([^ ]+) [^ ]+ "(.*)" \.$/\1|\2/')

for name in Kingston Chicago Seattle Manual Envelope LFO Down "1/4 T" Triangle Random Auto Latch Toggle; do
    check "a choice offers $name" has "\"$name\"" "$triples"
done

# The factory presets: listed by lv2info under their names, each setting all 26 parameters'
# ports and keeping the rest (its name) in its state.
presets_of() { awk '/^\tPresets:/ { on = 1; next } on && /^\t +[^ ]/ { sub (/^\t +/, ""); print; next } { on = 0 }' <<<"$1"; }
labels=$(presets_of "$info")
[[ $(grep -c . <<<"$labels") -eq 12 ]] && ok "lv2info lists twelve presets" || fail "lv2info lists these presets: $labels"
check "among them Glow Lead" has "^Glow Lead$" "$labels"
[[ "$(presets_of "$mono_info")" == "$labels" ]] && ok "the same twelve for the mono one" \
    || fail "the mono one's presets: $(presets_of "$mono_info")"
presets=$(cd "$bundle" && serdi -i turtle -o ntriples -p x presets.ttl 2>/dev/null)
[[ $(grep -c "<${lv2}port> " <<<"$presets") -eq $((12 * 26)) ]] && ok "each preset sets every parameter's port" \
    || fail "$(grep -c "<${lv2}port> " <<<"$presets") port values instead of $((12 * 26))"
[[ $(grep -c "<http://lv2plug.in/ns/ext/state#state> " <<<"$presets") -eq 12 ]] && ok "each preset keeps a state" \
    || fail "not every preset keeps a state"

echo "$failures failed"
((failures == 0))

#!/usr/bin/env bash
# What an LV2 host learns of the LV2 of our own before it loads any code: LV2's own schemas
# (lv2_validate) find nothing to report, and lilv describes every parameter as a control port
# in the host's order, the fixed ports with their roles, no required feature and the twelve
# factory presets. Usage: own-lv2-description-test.sh "<path to Dravik Orrel.lv2>"
set -uo pipefail
bundle="$1"
uri="urn:kovrin:dravik-orrel"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):/usr/lib/lv2"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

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

info=$(timeout 60 lv2info "$uri")
grep -qE $'^\tClass: +Filter Plugin$' <<<"$info" && ok "filed under filters" || fail "not filed under filters"
! grep -q 'Required Features' <<<"$info" && ok "requires no feature" \
    || fail "requires a feature: $(grep -A2 'Required Features' <<<"$info")"
grep -qE 'Has latency: +yes, reported by port 6' <<<"$info" && ok "reports its latency on port 6" \
    || fail "no latency port"
[[ $(grep -cE $'^\t\tSymbol: ' <<<"$info") -eq 32 ]] && ok "32 ports" \
    || fail "$(grep -cE $'^\t\tSymbol: ' <<<"$info") ports instead of 32"

symbols=$(grep -E $'^\t\tSymbol: ' <<<"$info" | awk '{ print $2 }' | tr '\n' ' ')
expected="in_l in_r out_l out_r events enabled latency pedal_meter notify position mode output pedallow pedalhigh invert wahlow wahhigh elec_iron elec_sag elec_presence elec_depth elec_air elec_glow hush pedal_source env_sensitivity env_attack env_release env_direction lfo_rate lfo_sync lfo_shape "
[[ "$symbols" == "$expected" ]] && ok "the ports in the host's parameter order" || fail "ports: $symbols"

# The statements themselves, read as triples.
triples=$(cd "$bundle" && serdi -i turtle -o ntriples -p x dsp.ttl 2>/dev/null)
for property in "designation> <http://lv2plug.in/ns/lv2core#enabled" "designation> <http://lv2plug.in/ns/lv2core#latency" \
    "logarithmic" "units#hz" "units#db" "units#ms" "lv2core#enumeration" "lv2core#toggled" "hardRTCapable"; do
    grep -q "$property" <<<"$triples" && ok "$property" || fail "no $property"
done
grep -q 'lv2core#Parameter' <<<"$triples" && fail "a parameter is also a property" || ok "no parameter is also a property"

[[ $(sed -n '/Presets:/,/Port 0:/p' <<<"$info" | grep -cE $'^\t +[A-Z]') -eq 12 ]] \
    && ok "twelve factory presets" || fail "presets: $(sed -n '/Presets:/,/Port 0:/p' <<<"$info")"

echo "$failures failed"
((failures == 0))

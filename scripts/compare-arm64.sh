#!/usr/bin/env bash
# Plays the arm64 build on this machine under qemu and compares what it renders with the x86-64
# build, sample for sample: dravik-render on a file through the VST3, the LV2 in the project's
# lilv host and the CLAP in the project's CLAP host, each with each factory preset (and the song
# that the synced LFO follows, in changing block lengths), and the standalone's version. Bit for bit is the aim; where Debian's arm64
# C library rounds a maths function differently (tests/arm64/LibmProbe.cpp says which ones),
# the sound may differ by at most 2^-20 of full scale, and more fails.
#
#   scripts/compare-arm64.sh [ARM64_BUILD] [X86_BUILD]        (build/arm64 and build/test)
set -euo pipefail

arm="$(realpath "${1:-build/arm64}")"
x86="$(realpath "${2:-build/test}")"
here="$(cd "$(dirname "$0")/.." && pwd)"
samples="$here/tests/arm64/float-samples.pl"

fail() { printf 'compare-arm64: %s\n' "$*" >&2; exit 1; }
command -v qemu-aarch64-static >/dev/null \
    || fail "qemu-aarch64-static is missing: install the Debian package qemu-user-static (make arm64 installs it)"
command -v aarch64-linux-gnu-g++ >/dev/null \
    || fail "aarch64-linux-gnu-g++ is missing: install the Debian package crossbuild-essential-arm64 (make arm64 installs it)"

# Debian's own arm64 C library and libraries, installed beside the machine's (multiarch): the
# ones a Debian 12 board runs the program on.
on_arm64() { qemu-aarch64-static -L / "$@"; }

vst3=DravikOrrel_artefacts/Release/VST3/"Dravik Orrel.vst3"
lv2=lv2/bundles/"Dravik Orrel.lv2"
render=tools/dravik_render_artefacts/Release/dravik_render
standalone=DravikOrrel_artefacts/Release/Standalone/"Dravik Orrel"
host=tests/dravik_lilv_host
clap=clap/"Dravik Orrel.clap"
clap_host=tests/dravik_clap_render
uri=urn:kovrin:dravik-orrel
mono=urn:kovrin:dravik-orrel:mono
for built in "$vst3" "$lv2" "$render" "$standalone" "$host" "$clap" "$clap_host"; do
    [[ -e $arm/$built ]] || fail "no $arm/$built: build it first (make arm64)"
    [[ -e $x86/$built ]] || fail "no $x86/$built: build the x86-64 tree first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own: no installed plug-in, preset or setting of the user's plays a part.
export HOME="$work/home"
mkdir -p "$HOME"
perl "$samples" signal "$work/in.wav" "$work/in.f32"
perl "$samples" left "$work/in.f32" "$work/in-mono.f32"

status=0
compare()
{
    local line
    if line=$(perl "$samples" compare "$2" "$3"); then
        printf '%-34s %s\n' "$1" "$line"
    else
        printf '%-34s %s  FAILS\n' "$1" "$line"
        status=1
    fi
}

#==============================================================================
printf 'standalone --version under qemu: %s\n' "$(unset DISPLAY && on_arm64 "$arm/$standalone" --version)"

render_args=(--float --quiet --set mode=Chicago --set "hush=30 %" --pedal 0:0,1:1,2:0.3)
"$x86/$render" "$work/in.wav" "$work/x86.wav" --plugin "$x86/$vst3" "${render_args[@]}"
on_arm64 "$arm/$render" "$work/in.wav" "$work/arm64.wav" --plugin "$arm/$vst3" "${render_args[@]}"
compare "dravik-render (VST3)" "$work/x86.wav" "$work/arm64.wav"

#==============================================================================
# The LV2, stereo and mono: its default settings, then each factory preset, in the lengths of
# the golden renders' changing blocks, with a song at 132 BPM for the presets whose LFO follows it.
lilv_args=(--blocks 1,31,32,33,512 --song 132)
plugins=("$uri --input $work/in.f32" "$mono --input $work/in-mono.f32")
mapfile -t presets < <(on_arm64 "$arm/$host" --bundle "$arm/$lv2" --plugin "$uri" --list-presets)
mapfile -t x86_presets < <("$x86/$host" --bundle "$x86/$lv2" --plugin "$uri" --list-presets)
((${#x86_presets[@]})) || fail "the x86-64 LV2 lists no factory preset"
# Every factory preset of the x86-64 build, no fewer and no other.
[[ "${presets[*]}" == "${x86_presets[*]}" ]] ||
    fail "the arm64 LV2 lists other presets than the x86-64 one: ${presets[*]} / ${x86_presets[*]}"
for entry in "default settings" "${presets[@]}"; do
    preset=()
    name=$entry
    if [[ $entry != "default settings" ]]; then
        preset=(--preset "${entry%% *}")
        name="${entry#* }"
    fi
    for plugin in "${plugins[@]}"; do
        read -r which input_option input <<<"$plugin"
        label="LV2: $name"
        [[ $which == "$mono" ]] && label="LV2 mono: $name"
        mkdir -p "$work/x86" "$work/arm64"
        "$x86/$host" --bundle "$x86/$lv2" --plugin "$which" "$input_option" "$input" --output "$work/x86" \
            "${lilv_args[@]}" "${preset[@]}" >/dev/null
        on_arm64 "$arm/$host" --bundle "$arm/$lv2" --plugin "$which" "$input_option" "$input" --output "$work/arm64" \
            "${lilv_args[@]}" "${preset[@]}" >/dev/null
        compare "$label" "$work/x86/played.f32" "$work/arm64/played.f32"
        compare "$label, restored" "$work/x86/restored.f32" "$work/arm64/restored.f32"
        rm -rf "$work/x86" "$work/arm64"
    done
done
# The mono plug-in offers the stereo one's presets on arm64 too.
mapfile -t mono_presets < <(on_arm64 "$arm/$host" --bundle "$arm/$lv2" --plugin "$mono" --list-presets)
[[ "${mono_presets[*]}" == "${presets[*]}" ]] || fail "the arm64 mono LV2 lists other presets: ${mono_presets[*]}"

#==============================================================================
# The CLAP the same way: its default settings, then each factory preset through preset-load.
clap_args=(--input "$work/in.f32" --blocks 1,31,32,33,512 --song 132)
mapfile -t clap_presets < <(on_arm64 "$arm/$clap_host" --clap "$arm/$clap" --list-presets)
((${#clap_presets[@]})) || fail "the arm64 CLAP lists no factory preset"
for name in "default settings" "${clap_presets[@]}"; do
    preset=()
    [[ $name == "default settings" ]] || preset=(--preset "$name")
    "$x86/$clap_host" --clap "$x86/$clap" --output "$work/x86.f32" "${clap_args[@]}" "${preset[@]}"
    on_arm64 "$arm/$clap_host" --clap "$arm/$clap" --output "$work/arm64.f32" "${clap_args[@]}" "${preset[@]}"
    compare "CLAP: $name" "$work/x86.f32" "$work/arm64.f32"
done

#==============================================================================
# The golden renders of the unit tests (every voicing, stage, rate, block length and driver),
# rendered by the processor itself on both. On arm64 their hashes are expected to differ where
# the maths library rounds differently, so only the samples are judged here.
tests=tests/dravik_tests
[[ -x $arm/$tests && -x $x86/$tests ]] || fail "no $tests in both builds: build it first (make arm64)"
mkdir -p "$work/golden-x86" "$work/golden-arm64"
golden=(--gtest_filter='Renders/GoldenOutput.*' --gtest_brief=1)
DRAVIK_GOLDEN_RENDERS="$work/golden-x86" "$x86/$tests" "${golden[@]}" >"$work/golden-x86.log" 2>&1 \
    || fail "the x86-64 golden renders fail their hashes: $(tail -n 5 "$work/golden-x86.log")"
DRAVIK_GOLDEN_RENDERS="$work/golden-arm64" on_arm64 "$arm/$tests" "${golden[@]}" >"$work/golden-arm64.log" 2>&1 || true
matching=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$work/golden-arm64.log")
for render in "$work/golden-x86"/*.f32; do
    name=$(basename "$render" .f32)
    [[ -f "$work/golden-arm64/$name.f32" ]] || fail "the arm64 build wrote no golden render $name"
    compare "golden: $name" "$render" "$work/golden-arm64/$name.f32"
done
echo "golden renders whose hash arm64 matches too: ${matching:-0} of $(ls "$work/golden-x86" | wc -l)"

#==============================================================================
# Which of the C library's maths functions round differently on arm64.
g++ -std=c++17 -O2 -ffp-contract=off -fno-builtin -o "$work/probe-x86" "$here/tests/arm64/LibmProbe.cpp"
aarch64-linux-gnu-g++ -std=c++17 -O2 -ffp-contract=off -fno-builtin -o "$work/probe-arm64" "$here/tests/arm64/LibmProbe.cpp"
on_arm64 "$work/probe-arm64" write "$work/libm-arm64"
echo "the C library's maths functions, arm64 against x86-64:"
"$work/probe-x86" compare "$work/libm-arm64" | sed 's/^/  /' || true

exit $status

#!/usr/bin/env bash
# `make install` followed by `make uninstall` leaves a home as it was: an empty one, one that
# already holds other plug-ins, programs and menu entries (where a factory preset the musician
# edited also survives a second install), and ones whose paths hold a space, &, |, quotes, a
# backslash, $ or % and an empty ~/.local/bin made beforehand. Each time the menu entry passes
# desktop-file-validate and its Exec line starts the installed program. The same holds on a
# machine without JACK's library, where the installed program must still start and play through
# ALSA, the one kind of device it can offer there.
#
#   install-uninstall-test.sh SOURCE_DIR BUILD_DIR WITHOUT_JACK_LIBRARY
#
# It installs from BUILD_DIR, already built, so it builds nothing. JACK's library is taken
# away by WITHOUT_JACK_LIBRARY, preloaded: it makes opening libjack fail, as it fails where
# libjack is not installed (the audio framework opens it at run time, not at start-up).
set -uo pipefail
source_dir="$1"
build_dir="$2"
without_jack="$3"

# The caches stay the caller's: the temporary home gets nothing but what installing puts there.
# A make that runs this (make test) passes its own settings down; these makes are separate.
unset MAKEFLAGS MAKELEVEL MFLAGS
cache="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}"
export DRAVIK_CACHE="$cache"
work=$(mktemp -d)
server="dravik-install-test-$$"
jackd_pid=""
cleanup()
{
    [[ -n "$jackd_pid" ]] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A desktop session's runtime folder: GLib's settings, which the framework asks for the
# desktop's look, keep a cache there, and only without one do they write into ~/.cache.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

source "$source_dir/tests/install/desktop-entry.sh"
command -v desktop-file-validate >/dev/null || { fail "desktop-file-validate is missing: install desktop-file-utils"; exit 1; }

# The menu entry is valid, and its Exec line starts the installed program.
check_menu_entry() {
    local case="$1" home="$2" problem
    problem=$(menu_entry_problem "$home/.local/share/applications/dravik-orrel.desktop" "$home/.local/bin/dravik-orrel")
    [[ -z $problem ]] || fail "$case: $problem"
}

# Waits up to a deadline for a file to hold a line matching a pattern.
wait_for() {
    local file="$1" pattern="$2" seconds="$3"
    for _ in $(seq 1 $((seconds * 10))); do
        grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# What a home holds: every entry's kind, mode and size, its link target, and every file's content.
snapshot() {
    local home="$1"
    (cd "$home" && find . -printf '%y %m %s %p %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# A home in use: another vendor's plug-ins, a program and a menu entry beside ours.
furnish() {
    local home="$1"
    mkdir -p "$home/.vst3/Other.vst3/Contents" "$home/.lv2/other.lv2" "$home/.clap" "$home/.local/bin" \
        "$home/.local/share/applications" "$home/.config"
    echo "another plug-in" >"$home/.vst3/Other.vst3/Contents/moduleinfo.json"
    echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ." >"$home/.lv2/other.lv2/manifest.ttl"
    echo "another plug-in" >"$home/.clap/Other.clap"
    printf '#!/bin/sh\necho other\n' >"$home/.local/bin/other-tool" && chmod 755 "$home/.local/bin/other-tool"
    echo "[Desktop Entry]" >"$home/.local/share/applications/other.desktop"
    echo "volume=3" >"$home/.config/other.conf"
}

# The built program does not name libjack among the libraries it needs at start-up: if it
# did, it would not start at all where libjack is missing, and preloading could not show it.
standalone="$build_dir/DravikOrrel_artefacts/Release/Standalone/Dravik Orrel"
if readelf -d "$standalone" | grep -q 'NEEDED.*libjack'; then
    fail "the standalone program needs libjack to start"
fi

# A JACK server of the test's own (the dummy backend, so no sound card), running throughout:
# where libjack is installed the program's first start chooses it.
/usr/bin/jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
timeout 40 jack_wait -s "$server" -w -t 30 >/dev/null 2>&1 \
    || { cat "$work/jackd.log"; fail "the test's JACK server did not start"; exit 1; }

# An ALSA device of the test's own, playing into nothing.
echo 'pcm.!default { type null }' >"$work/alsa.conf"

# Starts the installed program in a home of its own (its settings must not land in the home
# under test), sets device to what it plays through, and quits it.
device=""
plays_through() {
    local home="$1" preload="$2" run="$work/run-$RANDOM"
    mkdir -p "$run/.config"
    env HOME="$run" ALSA_CONFIG_PATH="$work/alsa.conf" JACK_DEFAULT_SERVER="$server" ${preload:+LD_PRELOAD="$preload"} \
        "$home/.local/bin/dravik-orrel" >"$run/log" 2>&1 &
    local pid=$!
    if wait_for "$run/log" '^Dravik Orrel: .*(JACK|ALSA): ' 30; then
        device=$(sed -nE 's/^Dravik Orrel: .*(JACK|ALSA): .*/\1/p' "$run/log" | tail -n1)
    else
        device="nothing: $(cat "$run/log")"
    fi
    kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if grep -q "JUCE Assertion failure" "$run/log"; then
        fail "the program logged a failed assertion: $(cat "$run/log")"
    fi
}

installed=(".vst3/Dravik Orrel.vst3" ".lv2/Dravik Orrel.lv2" ".clap/Dravik Orrel.clap" ".local/bin/dravik-orrel" ".local/bin/dravik-render"
           ".local/share/applications/dravik-orrel.desktop")

for machine in "with JACK's library" "without JACK's library"; do
    preload="" expected_device=JACK
    if [[ $machine == without* ]]; then
        preload="$without_jack" expected_device=ALSA
    fi

    for kind in empty furnished; do
        case="$kind home, $machine"
        home="$work/home-$kind-${preload:+nojack}"
        mkdir -p "$home"
        [[ $kind == furnished ]] && furnish "$home"
        before=$(snapshot "$home")

        if ! env HOME="$home" ${preload:+LD_PRELOAD="$preload"} \
            make -C "$source_dir" --no-print-directory install INSTALL_FROM="$build_dir" CACHE="$cache" \
            >"$work/install.log" 2>&1; then
            fail "$case: make install failed: $(cat "$work/install.log")"
            continue
        fi
        grep -q "^Dravik Orrel [0-9.]* (standalone" "$work/install.log" \
            || fail "$case: the installed program did not tell its version: $(cat "$work/install.log")"
        for path in "${installed[@]}"; do
            [[ -e "$home/$path" ]] || fail "$case: make install did not put down ~/$path"
        done
        check_menu_entry "$case" "$home"

        # A factory preset the musician edited stays through a second install, which says so;
        # once it is as installed again, make uninstall takes it away.
        if [[ $kind == furnished ]]; then
            preset=$(find "$home/.vst3/presets/Kovrin/Dravik Orrel" -name '*.vstpreset' | sort | head -n1)
            cp "$preset" "$work/factory.vstpreset"
            printf 'edited' >>"$preset"
            cp "$preset" "$work/edited.vstpreset"
            env HOME="$home" ${preload:+LD_PRELOAD="$preload"} \
                make -C "$source_dir" --no-print-directory install INSTALL_FROM="$build_dir" CACHE="$cache" \
                >"$work/reinstall.log" 2>&1 || fail "$case: a second make install failed: $(cat "$work/reinstall.log")"
            cmp -s "$preset" "$work/edited.vstpreset" || fail "$case: a second make install overwrote an edited factory preset"
            grep -qF "Kept: $preset" "$work/reinstall.log" \
                || fail "$case: a second make install did not say it kept the edited $preset: $(cat "$work/reinstall.log")"
            cp "$work/factory.vstpreset" "$preset"
        fi

        if [[ $kind == empty ]]; then
            plays_through "$home" "$preload"
            if [[ "$device" == "$expected_device" ]]; then
                echo "ok: $case: the installed program plays through $device"
            else
                fail "$case: the installed program plays through $device, not $expected_device"
            fi
        fi

        if ! env HOME="$home" make -C "$source_dir" --no-print-directory uninstall CACHE="$cache" \
            >"$work/uninstall.log" 2>&1; then
            fail "$case: make uninstall failed: $(cat "$work/uninstall.log")"
        fi
        after=$(snapshot "$home")
        if [[ "$before" == "$after" ]]; then
            echo "ok: $case: left as it was"
        else
            fail "$case: the home is not as it was:"
            diff <(echo "$before") <(echo "$after")
        fi
    done
done

for name in "${unusual_homes[@]}"; do
    case="the home '$name' with an empty ~/.local/bin"
    home="$work/unusual/$name"
    mkdir -p "$home/.local/bin"
    before=$(snapshot "$home")
    if ! env HOME="$home" make -C "$source_dir" --no-print-directory install INSTALL_FROM="$build_dir" CACHE="$cache" \
        >"$work/install.log" 2>&1; then
        fail "$case: make install failed: $(cat "$work/install.log")"
        continue
    fi
    check_menu_entry "$case" "$home"
    env HOME="$home" make -C "$source_dir" --no-print-directory uninstall CACHE="$cache" >"$work/uninstall.log" 2>&1 \
        || fail "$case: make uninstall failed: $(cat "$work/uninstall.log")"
    after=$(snapshot "$home")
    if [[ "$before" == "$after" ]]; then
        echo "ok: $case: the menu entry starts the program, and make uninstall leaves the home as it was"
    else
        fail "$case: the home is not as it was:"
        diff <(echo "$before") <(echo "$after")
    fi
done

exit $((failures > 0))

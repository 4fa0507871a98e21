#!/usr/bin/env bash
# Writes a screenshot of the plug-in window: loads the built bundle through JUCE's VST3
# hosting, opens its editor in a real window (560 x 560 at 100 %) on a private Xvfb, lets it run and
# grabs the window's screen area.
#
#   scripts/screenshot.sh [OUTPUT.png]        (default docs/editor.png)
#
# BUILD_DIR (default build/test) names a configured build tree; the script builds the
# bundle and the shot tool in it unless SKIP_BUILD=1. SHOT_TOOL and SHOT_BUNDLE override
# the two paths.
set -euo pipefail
cd "$(dirname "$0")/.."

output="${1:-docs/editor.png}"
build_dir="${BUILD_DIR:-build/test}"
tool="${SHOT_TOOL:-$build_dir/tools/dravik_editor_shot_artefacts/Release/dravik_editor_shot}"
bundle="${SHOT_BUNDLE:-$build_dir/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3}"

if [[ "${SKIP_BUILD:-0}" != 1 ]]; then
    if [[ ! -f "$build_dir/build.ninja" ]]; then
        echo "no configured build in $build_dir (run make test once)" >&2
        exit 1
    fi
    nice cmake --build "$build_dir" --target DravikOrrel_VST3 dravik_editor_shot -j "${JOBS:-2}" >&2
fi

# A display number nobody holds: neither a lock file nor a socket.
display=""
for n in $(seq 90 199); do
    if [[ ! -e "/tmp/.X$n-lock" && ! -e "/tmp/.X11-unix/X$n" ]]; then
        display=":$n"
        break
    fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }

# Large enough for the window at 200 % (1120 x 1120).
Xvfb "$display" -screen 0 1280x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start on $display" >&2; exit 1; }
    sleep 0.1
done

mkdir -p "$(dirname "$output")"
DISPLAY="$display" "$tool" "$bundle" "$output"
echo "wrote $output"

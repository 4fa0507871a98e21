#!/usr/bin/env bash
# The VST3 loaded, played, moved and released again and again by the project's host on JUCE's
# VST3 hosting (tests/unload/UnloadHost.cpp), beside CPU load, as a validator on a loaded machine
# meets it: RUNS runs of ROUNDS rounds each, without and with the plug-in's window, beside LOAD
# busy loops at the lowest priority. Prints how many runs crashed; exits 1 if any did.
#
#   scripts/unload-under-load.sh [BUILD_DIR] [RUNS] [ROUNDS] [LOAD]     (build/test 10 40 4)
set -uo pipefail
build="${1:-build/test}"
runs="${2:-10}"
rounds="${3:-40}"
load="${4:-4}"
cd "$(dirname "$0")/.." || exit 2
host="$build/tests/dravik_unload_host_artefacts/Release/dravik_unload_host"
bundle="$build/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3"
[[ -x $host && -d $bundle ]] || { echo "no dravik_unload_host and VST3 in $build: build them first" >&2; exit 2; }

busy=()
stop_load() { ((${#busy[@]} == 0)) || kill "${busy[@]}" 2>/dev/null; wait 2>/dev/null; }
trap stop_load EXIT
for ((i = 0; i < load; ++i)); do
    nice -n 19 bash -c 'while :; do :; done' &
    busy+=($!)
done

crashed_any=0
for window in "" --editor; do
    crashed=0
    for ((run = 1; run <= runs; ++run)); do
        if ! output=$(timeout 300 bash scripts/with-display.sh "$host" "$bundle" "$rounds" $window 2>&1); then
            crashed=$((crashed + 1))
            echo "run $run${window:+ $window}: $(tail -n1 <<< "$output")"
        fi
    done
    echo "unload-under-load: $crashed of $runs runs of $rounds rounds${window:+ with the window} crashed, beside $load busy loops"
    ((crashed == 0)) || crashed_any=1
done
exit "$crashed_any"

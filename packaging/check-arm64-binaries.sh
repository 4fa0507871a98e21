#!/usr/bin/env bash
# Checks what the arm64 build made before it is shipped: each binary is for AArch64, its
# segments are aligned for 16 KiB pages (the Raspberry Pi 5's kernel loads nothing laid out for
# 4 KiB pages only), it carries no RPATH or RUNPATH, and every library it needs is one that a
# Debian arm64 package installs. A failure names the binary and what is wrong, in one line.
#
#   packaging/check-arm64-binaries.sh [BUILD_DIR]       (build/arm64; make arm64 runs it)
#   packaging/check-arm64-binaries.sh UNPACKED_DIR      the arm64 packages' files, as installed
#                                                       (packaging/check-packages.sh runs it)
set -euo pipefail

build="${1:-build/arm64}"
page=0x4000

if [[ -d $build/usr/lib/vst3 ]]; then
    binaries=(
        "$build/usr/lib/vst3/Dravik Orrel.vst3/Contents/aarch64-linux/Dravik Orrel.so"
        "$build/usr/lib/lv2/Dravik Orrel.lv2/dravik-orrel-dsp.so"
        "$build/usr/lib/lv2/Dravik Orrel.lv2/dravik-orrel-ui.so"
        "$build/usr/lib/clap/Dravik Orrel.clap"
        "$build/usr/bin/dravik-orrel"
        "$build/usr/bin/dravik-render"
    )
    missing="is it an arm64 package?"
else
    binaries=(
        "$build/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3/Contents/aarch64-linux/Dravik Orrel.so"
        "$build/lv2/bundles/Dravik Orrel.lv2/dravik-orrel-dsp.so"
        "$build/lv2/bundles/Dravik Orrel.lv2/dravik-orrel-ui.so"
        "$build/clap/Dravik Orrel.clap"
        "$build/DravikOrrel_artefacts/Release/Standalone/Dravik Orrel"
        "$build/tools/dravik_render_artefacts/Release/dravik_render"
    )
    missing="build it first (make arm64)"
fi

fail() { printf 'arm64 binaries: %s\n' "$*" >&2; exit 1; }

for binary in "${binaries[@]}"; do
    [[ -f $binary ]] || fail "no $binary: $missing"
    name=${binary#"$build/"}

    machine=$(readelf -hW "$binary" | sed -n 's/^ *Machine: *//p')
    [[ $machine == AArch64 ]] || fail "$name is built for $machine, not AArch64"

    while read -r align; do
        ((align >= page)) || fail "$name has a segment aligned to $(printf '%#x' "$align"): built for 4 KiB pages only"
    done < <(readelf -lW "$binary" | awk '$1 == "LOAD" { print $NF }')

    if readelf -dW "$binary" | grep -qE '\((RPATH|RUNPATH)\)'; then
        fail "$name carries a library search path: $(readelf -dW "$binary" | grep -E '\((RPATH|RUNPATH)\)' | sed 's/.*: //')"
    fi

    while read -r library; do
        found=""
        for dir in /lib/aarch64-linux-gnu /usr/lib/aarch64-linux-gnu; do
            [[ -e $dir/$library ]] && found="$dir/$library" && break
        done
        [[ -n $found ]] || fail "$name needs $library, which no arm64 library installed here provides"
        dpkg -S "$found" 2>/dev/null | grep -q ':arm64:' \
            || dpkg -S "$(realpath "$found")" 2>/dev/null | grep -q ':arm64:' \
            || fail "$name needs $library ($found), which no Debian arm64 package installs"
    done < <(readelf -dW "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
printf 'arm64 binaries: %d checked: AArch64, aligned for 16 KiB pages, no RPATH, Debian libraries only\n' "${#binaries[@]}"

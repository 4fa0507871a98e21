#!/usr/bin/env bash
# Checks the Debian packages in dist/ as built, before anything installs them:
#   - lintian on each, where any error or warning fails (overrides ship in the packages, each
#     with the reason it is a false positive);
#   - each package's file list, owners and modes against packaging/layout/PACKAGE;
#   - the binaries: stripped, no RPATH, no path of the build machine inside, and compiled for
#     the x86-64 baseline (no -march, no AVX); the arm64 packages' for AArch64 instead, laid out
#     for 16 KiB pages and needing only Debian's libraries (packaging/check-arm64-binaries.sh).
#
#   packaging/check-packages.sh [BUILD_DIR] [DIST_DIR] [ARCH]     (ARCH: amd64, or arm64)
set -euo pipefail

# shellcheck source=packaging/package-arguments.sh
source "$(dirname "$0")/package-arguments.sh" "$@"

for tool in lintian:lintian readelf:binutils objdump:binutils dpkg-deb:dpkg; do
    command -v "${tool%%:*}" >/dev/null \
        || { echo "check-packages: ${tool%%:*} is missing: install the Debian package ${tool##*:}" >&2; exit 1; }
done

failures=0
problem() { printf 'check-packages: FAIL: %s\n' "$*" >&2; failures=$((failures + 1)); }

packages=(dravik-orrel-vst3 dravik-orrel-lv2 dravik-orrel-clap dravik-orrel-standalone dravik-orrel-cli dravik-orrel)
debs=()
for package in "${packages[@]}"; do
    deb=$(ls "$dist/${package}"_*_"$arch".deb 2>/dev/null | head -n1 || true)
    [[ -n $deb ]] || { echo "check-packages: no $arch $package package in $dist: run make $make_target" >&2; exit 1; }
    [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || problem "$deb says Architecture: $(dpkg-deb -f "$deb" Architecture)"
    debs+=("$deb")
done

#==============================================================================
echo "== lintian"
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "${debs[@]}"; then
    problem "lintian reports errors or warnings (above)"
fi
echo "lintian: done"

#==============================================================================
echo "== file lists"
for i in "${!packages[@]}"; do
    package=${packages[$i]}
    listing=$(dpkg-deb -c "${debs[$i]}")
    # owner/group and mode of every entry: root, folders and programs 755, the rest 644
    bad=$(awk '{ kind = substr($1, 1, 1); mode = $1; path = $6; for (i = 7; i <= NF; ++i) path = path " " $i
                 want = (kind == "d" || path ~ /^\.\/usr\/bin\//) ? "755" : "644"
                 perms = substr(mode, 2)
                 octal = (perms == "rwxr-xr-x") ? "755" : (perms == "rw-r--r--") ? "644" : perms
                 if ($2 != "root/root" || octal != want) print $1, $2, path }' <<< "$listing")
    [[ -z $bad ]] || problem "$package: owner or mode not standard: $bad"
    actual=$(sed -E 's/^([^ ]+ +){5}//' <<< "$listing" | sed 's|^\./||; s|/$||' | grep -v '^$' | LC_ALL=C sort)
    # The same files on every architecture; only the VST3 bundle's folder is named for the machine.
    if ! diff -u <(sed "s|/Contents/x86_64-linux|/Contents/$cpu-linux|" "packaging/layout/$package") <(printf '%s\n' "$actual"); then
        problem "$package: its files differ from packaging/layout/$package (above: - expected, + packaged)"
    fi
done
echo "file lists: done"

#==============================================================================
echo "== binaries"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "${debs[@]}"; do
    dpkg-deb -x "$deb" "$scratch"
done
mapfile -t objects < <(find "$scratch" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print | sort)
((${#objects[@]} == 6)) || problem "expected 6 binaries (VST3, LV2's sound and window, CLAP, standalone, renderer), found ${#objects[@]}"
for object in "${objects[@]}"; do
    name=${object#"$scratch"}
    readelf -S "$object" | grep -q '\.symtab' && problem "$name is not stripped"
    readelf -d "$object" | grep -Eq '\((RPATH|RUNPATH)\)' && problem "$name has an RPATH: $(readelf -d "$object" | grep -E 'RPATH|RUNPATH')"
    for path in "$root" "$cache"; do
        grep -aqF "$path" "$object" && problem "$name holds the build machine's path $path"
    done
    if [[ $arch == amd64 ]]; then
        wide=$(objdump -d --no-show-raw-insn "$object" | grep -cE '%[yz]mm[0-9]' || true)
        ((wide == 0)) || problem "$name uses AVX registers in $wide instructions: beyond the x86-64 baseline"
        printf '%s: stripped, no RPATH, no build path, baseline x86-64\n' "$name"
    else
        printf '%s: stripped, no RPATH, no build path\n' "$name"
    fi
done
if [[ $arch == arm64 ]]; then
    bash packaging/check-arm64-binaries.sh "$scratch" || problem "the arm64 binaries as packaged (above)"
fi
if [[ -f $build/build.ninja ]]; then
    flags=$(ninja -C "$build" -t commands DravikOrrel_VST3 dravik_lv2_dsp dravik_clap DravikOrrel_Standalone dravik_render \
        | grep -oE -- ' -(march|mtune|mcpu)=[^ ]+| -m(avx|fma|sse4|bmi|f16c)[^ ]*' | sort -u || true)
    [[ -z $flags ]] || problem "the Release build asks for CPU-specific code:$flags"
fi
echo "binaries: done"

((failures == 0)) || { echo "check-packages: $failures problem(s)" >&2; exit 1; }
echo "check-packages: all packages pass"

#!/usr/bin/env bash
# Installs the Debian packages from dist/ on a clean Debian 12 system, a throwaway chroot made by
# mmdebstrap, and checks them there as a user would meet them:
#   1. on the bare system, apt installs the five packages and what they depend on; every binary
#      finds its libraries (and those JUCE opens by name); dravik-render renders a file with the
#      same samples as the build tree's renderer; the standalone prints its version; then
#      removing the packages (and what apt pulled in for them) leaves nothing behind;
#   2. with the checking tools added, and the packages installed again: lilv's lv2ls lists the
#      LV2 once, its description validates against LV2's own schemas, lv2apply renders through
#      it without a display the same bytes as through the build tree's LV2, Steinberg's
#      validator loads the VST3 from /usr/lib/vst3, the standalone plays on JACK's dummy backend,
#      and the desktop entry and the AppStream metainfo validate.
#
#   packaging/check-clean-system.sh [BUILD_DIR] [DIST_DIR]          (as root)
#
# Two systems are cached in ~/.cache/dravik-orrel/clean-system, each keyed on the archive lines
# and its package list: the bare one (Debian 12's essential packages and apt, with its package
# lists), and the same with the checking tools installed; the packages apt downloads there are
# kept beside them, so a warm run downloads nothing. The only network the chroot uses is the
# Debian archive named in this machine's apt configuration, and the checks themselves run with
# none. Each chroot lives in a private mount and PID namespace: its mounts and processes end with
# it, whatever happens.
set -euo pipefail

build="${1:-build/release}"
dist="${2:-dist}"
cd "$(dirname "$0")/.."
root=$(pwd)
cache="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}/clean-system"

# What the checks run, installed in step 2 only, so that step 1 proves the packages' own Depends.
TOOLS=(lilv-utils lv2-dev sordi desktop-file-utils appstream jackd2)

log() { printf '[clean-system] %s\n' "$*" >&2; }
fail() { printf 'check-clean-system: %s\n' "$*" >&2; exit 1; }

[[ $EUID -eq 0 ]] || fail "needs root, to build and enter the chroot (CI runs as root): run it with sudo"
for tool in mmdebstrap:mmdebstrap unshare:util-linux chroot:coreutils timeout:coreutils perl:perl-base; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing: install the Debian package ${tool##*:}"
done

debs=("$dist"/dravik-orrel*_amd64.deb)
((${#debs[@]} == 5)) && [[ -f ${debs[0]} ]] || fail "expected the five packages in $dist: run make package"
render="$build/tools/dravik_render_artefacts/Release/dravik_render"
vst3="$build/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3"
lv2="$build/lv2/bundles/Dravik Orrel.lv2"
validator="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}/validator"
[[ -x $render && -d $vst3 && -d $lv2 ]] || fail "no built renderer, VST3 and LV2 in $build: run make package"
command -v lv2apply >/dev/null || fail "lv2apply is missing: install the Debian package lilv-utils"
[[ -x $validator ]] || fail "no VST3 validator at $validator: run scripts/bootstrap.sh"

#==============================================================================
# The Debian 12 archive lines, from this machine's apt configuration (as scripts/bootstrap.sh
# reads it): no host is written down here.
archive_lines()
{
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 types = uris = suites = ""
                 for (i = 1; i <= NF; ++i) {
                     if ($i ~ /^Types:/) types = substr($i, 7)
                     if ($i ~ /^URIs:/) uris = substr($i, 6)
                     if ($i ~ /^Suites:/) suites = substr($i, 8)
                 }
                 if (types !~ /(^| )deb( |$)/) next
                 n = split(uris, u, " "); m = split(suites, s, " ")
                 for (a = 1; a <= n; ++a) for (b = 1; b <= m; ++b)
                     if (s[b] ~ /^bookworm/) print "deb " u[a] " " s[b] " main"
             }' "$file"
    done
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } \
        | awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) ~ /^bookworm/) print "deb " $i " " $(i + 1) " main"; break } }'
}
sources=$(archive_lines | awk '!seen[$0]++')
[[ -n $sources ]] || fail "no Debian 12 (bookworm) archive in this machine's apt configuration"
valid_until=$(apt-config dump Acquire::Check-Valid-Until | sed -n 's/^Acquire::Check-Valid-Until "\(.*\)";/\1/p')
aptopts=()
[[ -n $valid_until ]] && aptopts+=(--aptopt="Acquire::Check-Valid-Until \"$valid_until\"")

# Two cached systems: the bare one, where step 1 proves the packages' own Depends, and one with
# the checking tools installed, for step 2. Each is made once per key and then reused.
mkdir -p "$cache/archives/partial"
archives="$cache/archives"
base_key=$(printf '%s\n' "$sources" "variant=apt" "${aptopts[*]}" | sha256sum | cut -c1-16)
tools_key=$(printf '%s\n' "$base_key" "${TOOLS[*]}" | sha256sum | cut -c1-16)
bare="$cache/bare-$base_key.tar"
tools="$cache/tools-$tools_key.tar"

make_base()
{
    local target="$1" what="$2"
    shift 2
    [[ -s $target ]] && return 0
    log "making the cached system $(basename "$target"): $what; later runs reuse it"
    # The lists stay, so that later runs install from the cache without asking the archive.
    printf '%s\n' "$sources" | timeout 1200 mmdebstrap --mode=root --variant=apt --quiet \
        --format=tar "${aptopts[@]}" --skip=cleanup/apt/lists "$@" bookworm "$target.partial" - \
        || { rm -f "$target.partial"; fail "mmdebstrap could not make $(basename "$target")"; }
    mv "$target.partial" "$target"
}
find "$cache" -maxdepth 1 -name '*.tar' ! -name "$(basename "$bare")" ! -name "$(basename "$tools")" -delete
make_base "$bare" "Debian 12's essential packages and apt"
make_base "$tools" "the same with ${TOOLS[*]}" --include="$(IFS=,; echo "${TOOLS[*]}")"

#==============================================================================
work=$(mktemp -d /tmp/dravik-clean-system.XXXXXX)
cleanup()
{
    # The mounts live in the namespace, which has ended; never delete through one that did not.
    if findmnt -rn -o TARGET | grep -qF "$work"; then
        log "something is still mounted under $work: left in place"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT

# The input to render, and what the build tree's renderer makes of it with the same settings.
perl -e '
    my ($rate, $n) = (48000, 96000);
    my $data = "";
    for my $i (0 .. $n - 1) {
        my $t = $i / $rate;
        my $x = 0.4 * sin(6.283185307 * (110 + 900 * $t) * $t) + 0.2 * (($i * 7919) % 2001 - 1000) / 1000;
        $data .= pack("s<", int($x * 32767));
    }
    print "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 1, $rate, $rate * 2, 2, 16),
          "data", pack("V", length $data), $data;' > "$work/input.wav"
render_settings=(--set mode=Chicago --set "hush=40 %" --pedal 0:0,1:1,2:0.3 --quiet)
timeout 120 "$render" "$work/input.wav" "$work/expected.wav" --plugin "$vst3" "${render_settings[@]}" \
    || fail "the build tree's renderer could not render the reference"

# The same sweep in stereo for lilv's lv2apply, which sets only control ports, as a pedalboard
# does, and what the build tree's LV2 makes of it.
perl -e '
    my ($rate, $n) = (48000, 48000);
    my $data = "";
    for my $i (0 .. $n - 1) {
        my $t = $i / $rate;
        my $x = 0.4 * sin(6.283185307 * (110 + 900 * $t) * $t);
        $data .= pack("s<s<", int($x * 32767), int(-0.5 * $x * 32767));
    }
    print "RIFF", pack("V", 36 + length $data), "WAVEfmt ", pack("VvvVVvv", 16, 1, 2, $rate, $rate * 4, 4, 16),
          "data", pack("V", length $data), $data;' > "$work/input-stereo.wav"
lv2apply_settings=(-c mode 1 -c hush 0.4 -c position 0.3)
env -u DISPLAY LV2_PATH="$(cd "$(dirname "$lv2")" && pwd)" timeout 120 lv2apply -i "$work/input-stereo.wav" -o "$work/expected-lv2.wav" \
    "${lv2apply_settings[@]}" urn:kovrin:dravik-orrel || fail "lv2apply could not render the reference with $lv2"

# Unpacks a cached system, puts the packages and the checks in /check, and runs one step of
# packaging/check-clean-system-inside.sh in it, in a private mount and PID namespace.
session()
{
    local base="$1" step="$2" dir="$work/$2"
    mkdir -p "$dir"
    tar -xf "$base" -C "$dir"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
    [[ -n $valid_until ]] && printf 'Acquire::Check-Valid-Until "%s";\n' "$valid_until" > "$dir/etc/apt/apt.conf.d/90dravik-check"
    mkdir -p "$dir/check/dist"
    cp "${debs[@]}" "$dir/check/dist/"
    cp "$validator" "$work/input.wav" "$work/expected.wav" "$work/input-stereo.wav" "$work/expected-lv2.wav" "$dir/check/"
    printf '%s\n' "${render_settings[@]}" > "$dir/check/render-settings"
    printf '%s\n' "${lv2apply_settings[@]}" > "$dir/check/lv2apply-settings"
    cp packaging/check-clean-system-inside.sh "$dir/check/inside.sh"
    cp scripts/run-validator.sh "$dir/check/"
    timeout 1200 unshare --mount --pid --fork --propagation private -- bash -euo pipefail -c '
        root="$1" archives="$2"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --rbind /dev "$root/dev"
        mount --make-rslave "$root/dev"
        mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
        mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive bash /check/inside.sh "$3"
    ' check "$dir" "$archives" "$step"
}

log "step 1: the bare Debian 12 system"
session "$bare" bare || fail "the checks on the bare system failed"
log "step 2: Debian 12 with the checking tools"
session "$tools" tools || fail "the checks with the tools failed"
log "all checks passed on the clean system"

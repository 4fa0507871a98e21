#!/usr/bin/env bash
# Installs the Debian packages from dist/ on a clean Debian 12 system, a throwaway chroot made by
# mmdebstrap, and checks them there as a user would meet them:
#   1. on the bare system, apt installs the six packages and what they depend on; every binary
#      finds its libraries (and those JUCE opens by name); dravik-render renders a file with the
#      same samples as the build tree's renderer; the standalone prints its version; then
#      removing the packages (and what apt pulled in for them) leaves nothing behind;
#   2. with the checking tools added, and the packages installed again: lilv's lv2ls lists the
#      LV2 once, its description validates against LV2's own schemas, lv2apply renders through
#      it without a display the same bytes as through the build tree's LV2, Steinberg's
#      validator loads the VST3 from /usr/lib/vst3, Qtractor's scanner lists the CLAP from
#      /usr/lib/clap, the standalone plays on JACK's dummy backend, and the desktop entry and the
#      AppStream metainfo validate.
#
#   packaging/check-clean-system.sh [BUILD_DIR] [DIST_DIR] [ARCH]      (as root)
#
# With ARCH arm64 (make check-package-arm64), the arm64 packages on an arm64 Debian 12 system
# that runs under qemu: step 1 as above, with the arm64 build tree's renderer (under qemu) giving
# the reference; step 2 with lilv's tools only: lv2ls and lv2info find the LV2, and lv2apply
# renders the same bytes through it as through the build tree's LV2 in the same system, and
# Qtractor's arm64 scanner lists the CLAP.
# Steinberg's validator, JACK and the desktop files are checked on x86-64 only: the first two
# would take many minutes under qemu, and the desktop files are the same on every architecture.
# The kernel runs the system's arm64 programs through qemu-aarch64-static, registered with
# binfmt_misc (with the "fix binary" flag, so the system needs no qemu of its own) for the run
# when it is not already; the registration, and binfmt_misc's mount, are undone at the end.
#
# Two systems are cached in ~/.cache/dravik-orrel/clean-system, each keyed on the archive lines
# and its package list: the bare one (Debian 12's essential packages and apt, with its package
# lists), and the same with the checking tools installed; the packages apt downloads there are
# kept beside them, so a warm run downloads nothing. The only network the chroot uses is the
# Debian archive named in this machine's apt configuration, and the checks themselves run with
# none. Each chroot lives in a private mount and PID namespace: its mounts and processes end with
# it, whatever happens.
set -euo pipefail

# shellcheck source=packaging/package-arguments.sh
source "$(dirname "$0")/package-arguments.sh" "$@"
validator="$cache/validator"
cache="$cache/clean-system"

# What the checks run, installed in step 2 only, so that step 1 proves the packages' own Depends.
case "$arch" in
    amd64) TOOLS=(lilv-utils lv2-dev sordi desktop-file-utils appstream jackd2 libqt6core6) ;;
    # The arm64 systems are cached apart, so neither architecture's run discards the other's.
    arm64) TOOLS=(lilv-utils libqt6core6) cache="$cache/arm64" ;;
esac

log() { printf '[clean-system] %s\n' "$*" >&2; }
fail() { printf 'check-clean-system: %s\n' "$*" >&2; exit 1; }

[[ $EUID -eq 0 ]] || fail "needs root, to build and enter the chroot (CI runs as root): run it with sudo"
for tool in mmdebstrap:mmdebstrap unshare:util-linux chroot:coreutils timeout:coreutils perl:perl-base; do
    command -v "${tool%%:*}" >/dev/null || fail "${tool%%:*} is missing: install the Debian package ${tool##*:}"
done

debs=("$dist"/dravik-orrel*_"$arch".deb)
((${#debs[@]} == 6)) && [[ -f ${debs[0]} ]] || fail "expected the six $arch packages in $dist: run make $make_target"
render="$build/tools/dravik_render_artefacts/Release/dravik_render"
vst3="$build/DravikOrrel_artefacts/Release/VST3/Dravik Orrel.vst3"
lv2="$build/lv2/bundles/Dravik Orrel.lv2"
[[ -x $render && -d $vst3 && -d $lv2 ]] || fail "no built renderer, VST3 and LV2 in $build: run make $make_target"
if [[ $arch == amd64 ]]; then
    command -v lv2apply >/dev/null || fail "lv2apply is missing: install the Debian package lilv-utils"
    [[ -x $validator ]] || fail "no VST3 validator at $validator: run scripts/bootstrap.sh"
    on_build_machine=()
else
    qemu=/usr/bin/qemu-aarch64-static
    [[ -x $qemu ]] || fail "$qemu is missing: install the Debian package qemu-user-static (make arm64 installs it)"
    on_build_machine=("$qemu" -L /)
fi

#==============================================================================
# An arm64 system's programs run through qemu: binfmt_misc hands every arm64 program to
# qemu-aarch64-static, opened once when registered ("F"), so the chroot needs no qemu inside.
# What this run mounts or registers, it removes again at the end; an existing registration is
# used as it is if it has the "F" flag, and refused otherwise (a chroot could not find qemu).
binfmt=/proc/sys/fs/binfmt_misc
mounted_binfmt="" registered_binfmt=""
undo_binfmt()
{
    [[ -z $registered_binfmt ]] || echo -1 > "$binfmt/qemu-aarch64" || log "could not remove the qemu-aarch64 registration"
    [[ -z $mounted_binfmt ]] || umount "$binfmt" || log "could not unmount $binfmt"
}
register_binfmt()
{
    local rule=/usr/lib/binfmt.d/qemu-aarch64.conf line
    if [[ ! -e $binfmt/register ]]; then
        mount -t binfmt_misc binfmt_misc "$binfmt" || fail "binfmt_misc cannot be mounted on $binfmt: arm64 programs cannot run here"
        mounted_binfmt=1
    fi
    if [[ -e $binfmt/qemu-aarch64 ]]; then
        grep -q '^flags:.*F' "$binfmt/qemu-aarch64" \
            || fail "qemu-aarch64 is registered with binfmt_misc without the F flag: a chroot would not find qemu"
        return 0
    fi
    [[ -f $rule ]] || fail "no $rule: install the Debian package qemu-user-static"
    line=$(grep -v '^#' "$rule" | head -n1)
    [[ ${line##*:} == *F* ]] || line="${line}F"
    printf '%s' "$line" > "$binfmt/register" || fail "could not register qemu-aarch64 with binfmt_misc"
    registered_binfmt=1
    log "registered qemu-aarch64 with binfmt_misc for this run"
}
if [[ $arch == arm64 ]]; then
    trap undo_binfmt EXIT
    register_binfmt
fi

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
archopts=()
[[ $arch == amd64 ]] || archopts+=(--arch="$arch")
base_key=$(printf '%s\n' "$sources" "variant=apt" "${aptopts[*]}" "${archopts[@]}" | sha256sum | cut -c1-16)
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
        --format=tar "${aptopts[@]}" "${archopts[@]}" --skip=cleanup/apt/lists "$@" bookworm "$target.partial" - \
        || { rm -f "$target.partial"; fail "mmdebstrap could not make $(basename "$target")"; }
    mv "$target.partial" "$target"
}
find "$cache" -maxdepth 1 -name '*.tar' ! -name "$(basename "$bare")" ! -name "$(basename "$tools")" -delete
make_base "$bare" "Debian 12's essential packages and apt"
make_base "$tools" "the same with ${TOOLS[*]}" --include="$(IFS=,; echo "${TOOLS[*]}")"

# Qtractor's CLAP scanner for the packages' architecture, from Debian 12's qtractor package,
# unpacked once into the cache (the tools system brings the Qt core library it needs).
scanner="$cache/qtractor-$arch"
if ! compgen -G "$scanner/usr/lib/*/qtractor/qtractor_plugin_scan" >/dev/null; then
    rm -rf "$scanner.partial" && mkdir -p "$scanner.partial"
    (cd "$scanner.partial" && timeout 600 apt-get download -q "qtractor:$arch" >/dev/null 2>&1) \
        || fail "apt could not download qtractor:$arch for its CLAP scanner"
    dpkg-deb -x "$scanner.partial"/qtractor_*.deb "$scanner.partial/tree"
    rm -rf "$scanner" && mv "$scanner.partial/tree" "$scanner" && rm -rf "$scanner.partial"
fi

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
    undo_binfmt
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
timeout 600 "${on_build_machine[@]}" "$render" "$work/input.wav" "$work/expected.wav" --plugin "$vst3" "${render_settings[@]}" \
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
if [[ $arch == amd64 ]]; then
    env -u DISPLAY LV2_PATH="$(cd "$(dirname "$lv2")" && pwd)" timeout 120 lv2apply -i "$work/input-stereo.wav" -o "$work/expected-lv2.wav" \
        "${lv2apply_settings[@]}" urn:kovrin:dravik-orrel || fail "lv2apply could not render the reference with $lv2"
fi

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
    printf '%s\n' "$arch" > "$dir/check/arch"
    if [[ $arch == amd64 ]]; then
        cp "$validator" "$work/expected-lv2.wav" "$dir/check/"
    else
        # The arm64 lv2apply runs only in the arm64 system: the reference is made there, from the build tree's LV2.
        mkdir -p "$dir/check/build-lv2"
        cp -R "$lv2" "$dir/check/build-lv2/"
    fi
    cp "$work/input.wav" "$work/expected.wav" "$work/input-stereo.wav" "$dir/check/"
    cp -R "$scanner" "$dir/check/qtractor"
    printf '%s\n' "${render_settings[@]}" > "$dir/check/render-settings"
    printf '%s\n' "${lv2apply_settings[@]}" > "$dir/check/lv2apply-settings"
    cp packaging/check-clean-system-inside.sh "$dir/check/inside.sh"
    cp scripts/run-validator.sh "$dir/check/"
    cp tests/lv2/pedalboard-terms.ttl "$dir/check/"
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

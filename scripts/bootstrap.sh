#!/usr/bin/env bash
# Installs everything the build needs, idempotently: Debian packages (with --arm64, also the
# cross compilers, qemu and the arm64 libraries of the arm64 build), the JUCE 8
# tree (from Debian's own source package, with the project's patches in patches/juce
# applied after Debian's), the CLAP headers (from Debian's qtractor source package) and
# Steinberg's VST3 validator. With --packages, only the Debian packages of the build.
# Caches live outside the work tree so fresh clones reuse them.
set -euo pipefail

CACHE="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}"
JUCE_VERSION="8.0.6+ds-2"
VST3SDK_VERSION="3.7.10.14+~4.13.3-4"
# The CLAP headers come inside qtractor's source (trixie's), as the SDK's 1.2.6 release has them.
QTRACTOR_SOURCE_VERSION="1.5.4-1"
CLAP_VERSION="1.2.6"
mkdir -p "$CACHE"

log() { printf '[bootstrap] %s\n' "$*" >&2; }

#==============================================================================
PACKAGES=(g++ cmake ninja-build pkgconf zlib1g-dev libfreetype-dev libfontconfig-dev
          libpng-dev libjpeg-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
          libxcursor-dev libxtst-dev dpkg-dev xz-utils ccache libgtest-dev libbenchmark-dev xvfb xauth
          x11-apps x11-utils imagemagick fonts-dejavu-core gpgv curl clang-format-14
          libflac-dev libvorbis-dev clang-14 libclang-rt-14-dev lilv-utils lv2-dev serdi
          liblilv-dev sordi jackd2 libjack-jackd2-dev libasound2-dev patch lintian mmdebstrap librsvg2-bin
          desktop-file-utils libqt6core6 valgrind)
# Hosts the tests play the plug-in in, without what they only recommend (Ardour's would bring
# its video tools and more).
BARE_PACKAGES=(ardour)

# Another package manager on a desktop (unattended upgrades, a software centre) may hold dpkg's
# lock: apt-get waits for it, this long at most, and says so, rather than stopping at once.
DPKG_LOCK_WAIT="${DRAVIK_DPKG_LOCK_WAIT:-600}"
DPKG_LOCKS='^/var/lib/(dpkg/lock|apt/lists/lock)'

# The name of the process that holds dpkg's or apt's lists' lock, if one does.
lock_holder()
{
    local pid
    pid=$(lslocks --noheadings --raw --output PID,PATH 2>/dev/null | awk -v locks="$DPKG_LOCKS" '$2 ~ locks { print $1; exit }')
    [[ -z $pid ]] || cat "/proc/$pid/comm" 2>/dev/null || printf 'process %s\n' "$pid"
}

# apt-get on this machine's own packages, as root; first waiting while another package manager
# holds the lock (apt-get update takes apt's lists' lock, which DPkg::Lock::Timeout does not cover).
system_apt()
{
    local sudo="" holder waited=0
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    holder=$(lock_holder)
    if [[ -n $holder ]]; then
        log "another package manager ($holder) holds the dpkg lock: waiting up to $DPKG_LOCK_WAIT s for it to finish"
        while [[ -n $(lock_holder) ]] && ((waited < DPKG_LOCK_WAIT)); do
            sleep 1
            waited=$((waited + 1))
        done
    fi
    local left=$((DPKG_LOCK_WAIT - waited))
    if ! $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@"; then
        [[ -z $(lock_holder) ]] || log "gave up waiting for the dpkg lock after $DPKG_LOCK_WAIT s: let the other package manager finish, then run this again"
        return 1
    fi
}

# The packages named that are not installed yet, one a line.
not_installed()
{
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf '%s\n' "$p"
    done
}

install_packages()
{
    local missing=() bare=()
    mapfile -t missing < <(not_installed "${PACKAGES[@]}")
    mapfile -t bare < <(not_installed "${BARE_PACKAGES[@]}")
    if ((${#missing[@]} + ${#bare[@]})); then
        log "installing: ${missing[*]} ${bare[*]}"
        system_apt update -qq
        if ((${#missing[@]})); then
            system_apt install -y -qq "${missing[@]}" >/dev/null
        fi
        if ((${#bare[@]})); then
            system_apt install -y -qq --no-install-recommends "${bare[@]}" >/dev/null
        fi
    fi
}

#==============================================================================
# The arm64 build (Raspberry Pi 4 and 5 class boards): Debian's cross compilers, qemu to run the
# arm64 programs on this machine, and Debian's arm64 libraries beside the machine's own
# (multiarch). Only libraries are installed for arm64: a package of programs that is not
# "Multi-Arch: same" would replace the machine's own programs (lilv's tools, pkg-config), so
# each one is checked first, and so is that apt removes nothing of the machine's.
CROSS_PACKAGES=(crossbuild-essential-arm64 qemu-user-static)
ARM64_PACKAGES=(zlib1g-dev libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev libx11-dev libxext-dev
                libxrandr-dev libxinerama-dev libxcursor-dev libxtst-dev libflac-dev libvorbis-dev
                libasound2-dev libjack-jackd2-dev liblilv-dev lv2-dev libgtest-dev libbenchmark-dev)

arm64_fail()
{
    log "the arm64 build cannot be set up: $*"
    exit 1
}

install_arm64_packages()
{
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    local updated=""
    if ! dpkg --print-foreign-architectures | grep -qx arm64; then
        log "adding the arm64 architecture to dpkg"
        $sudo dpkg --add-architecture arm64
        system_apt update -qq || arm64_fail "apt-get update failed after adding the arm64 architecture"
        updated=1
    fi

    local missing=() p
    mapfile -t missing < <(not_installed "${CROSS_PACKAGES[@]}" "${ARM64_PACKAGES[@]/%/:arm64}")
    if ((${#missing[@]})); then
        [[ -n $updated ]] || system_apt update -qq || arm64_fail "apt-get update failed"
        local multiarch
        for p in "${missing[@]}"; do
            apt-cache show --no-all-versions "$p" >/dev/null 2>&1 \
                || arm64_fail "apt offers no $p (no arm64 packages or no cross tools reachable from this machine's apt sources)"
            if [[ $p == *:arm64 ]]; then
                multiarch=$(apt-cache show --no-all-versions "$p" | sed -n 's/^Multi-Arch: //p' | head -n1)
                [[ $multiarch == same ]] || arm64_fail "$p is not Multi-Arch: same and would replace this machine's own programs"
            fi
        done
        local removed
        removed=$(apt-get install -s -qq "${missing[@]}" 2>/dev/null | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
        [[ -z $removed ]] || arm64_fail "installing ${missing[*]} would remove ${removed% }"
        log "installing for the arm64 build: ${missing[*]}"
        system_apt install -y -qq "${missing[@]}" >/dev/null || arm64_fail "apt-get could not install ${missing[*]}"
    fi
    command -v aarch64-linux-gnu-g++ >/dev/null || arm64_fail "aarch64-linux-gnu-g++ is missing after installing crossbuild-essential-arm64"
    command -v qemu-aarch64-static >/dev/null || arm64_fail "qemu-aarch64-static is missing after installing qemu-user-static"
}

#==============================================================================
# The archive address comes from the machine's own apt configuration, so no
# host is written down here.
archive_uri()
{
    local uri=""
    if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
        uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; ++i) print $i }' /etc/apt/sources.list.d/*.sources \
              | grep -v -- '-security' | head -n1 || true)
    fi
    if [[ -z "$uri" ]]; then
        uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
              | awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; break } }' \
              | grep -v -- '-security' | head -n1 || true)
    fi
    [[ -n "$uri" ]] || { log "no Debian archive found in the apt configuration"; exit 1; }
    printf '%s\n' "${uri%/}"
}

APT_DIR="$CACHE/apt"
apt_private()
{
    apt-get -o Dir::Etc::SourceList="$APT_DIR/sources.list" \
            -o Dir::Etc::SourceParts="$APT_DIR/empty" \
            -o Dir::State="$APT_DIR/state" \
            -o Dir::State::Lists="$APT_DIR/state/lists" \
            -o Dir::Cache="$APT_DIR/cache" \
            -o Dir::Etc::Trusted=/usr/share/keyrings/debian-archive-keyring.gpg \
            -o Debug::NoLocking=1 -o APT::Sandbox::User=root "$@"
}

prepare_private_apt()
{
    mkdir -p "$APT_DIR/empty" "$APT_DIR/state/lists/partial" "$APT_DIR/cache/archives/partial"
    local uri
    uri=$(archive_uri)
    printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s trixie main\n' "$uri" \
        > "$APT_DIR/sources.list"
    if [[ ! -s "$APT_DIR/updated" ]]; then
        apt_private update -qq
        date > "$APT_DIR/updated"
    fi
}

# A Debian source package's files, checked by apt against the signed index, into a fresh folder.
download_source()
{
    local work="$1"
    shift
    prepare_private_apt
    rm -rf "$work" && mkdir -p "$work"
    (cd "$work" && apt_private source --download-only -qq "$@")
}

#==============================================================================
JUCE_DIR="$CACHE/juce-$JUCE_VERSION"

fetch_juce()
{
    [[ -f "$JUCE_DIR/CMakeLists.txt" ]] && return
    local work="$CACHE/juce-src"
    log "fetching JUCE $JUCE_VERSION source"
    download_source "$work" "juce=$JUCE_VERSION"
    log "unpacking JUCE with Debian's patches"
    (cd "$work" && dpkg-source --no-check -x ./*.dsc tree >/dev/null)
    rm -rf "$JUCE_DIR"
    mv "$work/tree" "$JUCE_DIR"
    rm -rf "$work"
}

#==============================================================================
# The project's own mends to JUCE, each a patch named for what it mends, applied in name order
# on top of Debian's. The tree is shared by every work tree on the machine, so this runs on
# each bootstrap, under a lock: a patch already in place is left as it is (a tree unpacked
# before the patch existed gets it now), and one that neither applies cleanly nor is already
# applied stops the bootstrap, since building on an unmended tree would ship the fault.
PATCHES_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/patches/juce"

patch_juce()
{
    local lock
    exec {lock}>"$CACHE/juce-patches.lock"
    flock "$lock"

    local p name
    for p in "$PATCHES_DIR"/*.patch; do
        [[ -e "$p" ]] || continue
        name=$(basename "$p")
        if patch -d "$JUCE_DIR" -p1 -R -s -f --fuzz=0 --dry-run <"$p" >/dev/null 2>&1; then
            continue
        fi
        if ! patch -d "$JUCE_DIR" -p1 -N -s -f --fuzz=0 --dry-run <"$p" >/dev/null 2>&1; then
            log "$name neither applies to nor is already applied in $JUCE_DIR:"
            patch -d "$JUCE_DIR" -p1 -N -f --fuzz=0 --dry-run <"$p" >&2 || true
            exit 1
        fi
        log "applying $name to JUCE"
        patch -d "$JUCE_DIR" -p1 -N -s -f --fuzz=0 --no-backup-if-mismatch <"$p" >/dev/null
    done

    exec {lock}>&-
}

#==============================================================================
# The CLAP SDK's C headers (MIT), from trixie's qtractor source package: apt checks the tarball
# against Debian's signed index, and only the headers' folder is kept.
CLAP_DIR="$CACHE/clap-$CLAP_VERSION"

fetch_clap_headers()
{
    [[ -f "$CLAP_DIR/include/clap/clap.h" ]] && return
    local work="$CACHE/clap-src"
    log "fetching the CLAP $CLAP_VERSION headers from qtractor $QTRACTOR_SOURCE_VERSION's source"
    download_source "$work" --tar-only "qtractor=$QTRACTOR_SOURCE_VERSION"
    mkdir -p "$work/tree"
    tar -xf "$(ls "$work"/qtractor_*.orig.tar.* | head -n1)" -C "$work/tree" --strip-components=3 \
        --wildcards '*/src/clap/include/clap' '*/src/clap/LICENSE'
    local found
    found=$(sed -n 's/^#define CLAP_VERSION_[A-Z]* \([0-9][0-9]*\)$/\1/p' "$work/tree/include/clap/version.h" | paste -sd.)
    [[ $found == "$CLAP_VERSION" ]] || { log "qtractor's source carries CLAP ${found:-nothing}, not $CLAP_VERSION"; exit 1; }
    rm -rf "$CLAP_DIR"
    mv "$work/tree" "$CLAP_DIR"
    rm -rf "$work"
}

# Debian 12's qtractor holds a headless CLAP scanner that prints what Qtractor sees of a
# plug-in; it needs only Qt's core library, so the package is unpacked here rather than
# installed with the rest of Qtractor.
SCANNER_DIR="$CACHE/qtractor-scanner"

fetch_clap_scanner()
{
    compgen -G "$SCANNER_DIR/usr/lib/*/qtractor/qtractor_plugin_scan" >/dev/null && return
    local work="$CACHE/qtractor-deb"
    rm -rf "$work" && mkdir -p "$work"
    log "fetching Debian's qtractor for its CLAP scanner"
    (cd "$work" && apt-get download -qq qtractor 2>/dev/null) \
        || { log "apt could not download Debian's qtractor package (for its CLAP scanner)"; exit 1; }
    rm -rf "$SCANNER_DIR"
    dpkg-deb -x "$work"/qtractor_*.deb "$SCANNER_DIR"
    rm -rf "$work"
}

#==============================================================================
VST3SDK_DIR="$CACHE/vst3sdk-$VST3SDK_VERSION"
VALIDATOR="$CACHE/validator"

fetch_validator()
{
    [[ -x "$VALIDATOR" ]] && return
    prepare_private_apt
    local work="$CACHE/vst3sdk-src"
    rm -rf "$work" && mkdir -p "$work"
    log "fetching the VST3 SDK $VST3SDK_VERSION source"
    (cd "$work" && apt_private source --download-only --tar-only -qq "vst3sdk=$VST3SDK_VERSION" 2>/dev/null) || true
    local upstream="${VST3SDK_VERSION%-*}"
    local orig
    orig=$(ls "$work"/vst3sdk_*.orig.tar.* 2>/dev/null | head -n1 || true)
    if [[ -z "$orig" ]]; then
        # Some files of this version's packaging are missing on the archive, so the
        # upstream tarballs are fetched one by one from the pool.
        local uri
        uri=$(archive_uri)
        for part in "" -base -cmake -pluginterfaces -public-sdk; do
            local name="vst3sdk_${upstream}.orig${part}.tar.xz"
            curl -fsSL -o "$work/$name" "$uri/pool/main/v/vst3sdk/${name//+/%2B}" \
                || curl -fsSL -o "$work/$name" "$uri/pool/main/v/vst3sdk/${name}" \
                || { log "could not fetch $name"; exit 1; }
        done
    fi
    rm -rf "$VST3SDK_DIR" && mkdir -p "$VST3SDK_DIR"
    tar -xf "$work"/vst3sdk_*.orig.tar.* -C "$VST3SDK_DIR" --strip-components=1
    for part in base cmake pluginterfaces public-sdk; do
        local dest="$part"
        [[ $part == public-sdk ]] && dest="public.sdk"
        rm -rf "$VST3SDK_DIR/$dest" && mkdir -p "$VST3SDK_DIR/$dest"
        tar -xf "$work"/vst3sdk_*.orig-"$part".tar.* -C "$VST3SDK_DIR/$dest" --strip-components=1
    done
    log "building Steinberg's validator"
    cmake -S "$VST3SDK_DIR" -B "$VST3SDK_DIR/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF \
          -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
          -DSMTG_CREATE_PLUGIN_LINK=OFF >/dev/null
    cmake --build "$VST3SDK_DIR/build" --target validator -j2 >/dev/null
    cp "$(find "$VST3SDK_DIR/build" -type f -name validator -perm -u+x | head -n1)" "$VALIDATOR"
    rm -rf "$work"
}

#==============================================================================
install_packages
if [[ ${1:-} == --packages ]]; then
    exit 0
fi
if [[ ${1:-} == --arm64 ]]; then
    install_arm64_packages
fi
fetch_juce
patch_juce
fetch_clap_headers
fetch_clap_scanner
fetch_validator
printf 'JUCE_DIR=%s\nCLAP_DIR=%s\nVALIDATOR=%s\n' "$JUCE_DIR" "$CLAP_DIR" "$VALIDATOR"

#!/usr/bin/env bash
# The checks that packaging/check-clean-system.sh runs inside the clean Debian 12 chroot, as
# root, with the packages in /check/dist. Every wait has a deadline.
#   inside.sh bare     on the bare system: install, use, remove
#   inside.sh tools    on the system with the checking tools: install, check, play
# /check/arch names the packages' architecture; an arm64 system runs under qemu, where step 2
# checks the LV2 with lilv's tools only.
set -euo pipefail

say() { printf '[clean-system %3ds] %s\n' "$SECONDS" "$*"; }
fail() { printf '[clean-system] FAIL: %s\n' "$*" >&2; exit 1; }
packages=(dravik-orrel dravik-orrel-vst3 dravik-orrel-lv2 dravik-orrel-clap dravik-orrel-standalone dravik-orrel-cli)
step="$1"
arch=$(cat /check/arch)
case "$arch" in
    amd64) cpu=x86_64 ;;
    arm64) cpu=aarch64 ;;
    *) fail "no packages are made for the architecture $arch" ;;
esac

# apt installs from the cached downloads; when the archive has moved on since the lists were
# cached, it reads the lists again once.
apt_install()
{
    if ! timeout 900 apt-get install -y -q -o Dpkg::Use-Pty=0 "$@" > /tmp/apt.log 2>&1; then
        say "apt could not install from the cached lists; reading the archive's lists again"
        timeout 300 apt-get update -q > /tmp/apt-update.log 2>&1 || { cat /tmp/apt-update.log; fail "apt-get update failed"; }
        timeout 900 apt-get install -y -q -o Dpkg::Use-Pty=0 "$@" > /tmp/apt.log 2>&1 || { cat /tmp/apt.log; fail "apt could not install $*"; }
    fi
}

# Every file of the system but the state that installing and removing packages rightly changes.
snapshot()
{
    find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /check -o -path /var/cache \
        -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log -o -path /etc/ld.so.cache \) -prune \
        -o -print | LC_ALL=C sort
}

# Runs a command without any network (the checks need none), with a deadline in seconds.
offline()
{
    local seconds="$1"
    shift
    timeout "$seconds" unshare --net -- "$@"
}

#==============================================================================
bare_system()
{
    say "1. the bare system: $(dpkg-query -W -f='${Package}\n' | wc -l) packages installed"
    snapshot > /tmp/before.txt
    dpkg-query -W -f='${Package}\n' | LC_ALL=C sort > /tmp/packages-before.txt

    apt_install /check/dist/*.deb
    pulled=$(grep -oE '^Setting up [^ ]+' /tmp/apt.log | cut -d' ' -f3 | sed "s/:$arch\$//" | LC_ALL=C sort | tr '\n' ' ')
    say "apt installed the ${#packages[@]} packages and $(($(wc -w <<< "$pulled") - ${#packages[@]})) others: $pulled"

    for object in "/usr/lib/vst3/Dravik Orrel.vst3/Contents/$cpu-linux/Dravik Orrel.so" \
        "/usr/lib/lv2/Dravik Orrel.lv2/dravik-orrel-dsp.so" "/usr/lib/lv2/Dravik Orrel.lv2/dravik-orrel-ui.so" \
        "/usr/lib/clap/Dravik Orrel.clap" /usr/bin/dravik-orrel /usr/bin/dravik-render; do
        [[ -f $object ]] || fail "$object is not installed"
        missing=$(ldd "$object" | grep 'not found' || true)
        [[ -z $missing ]] || fail "$object lacks libraries: $missing"
    done
    ldconfig -p > /tmp/libraries.txt
    for library in libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrender.so.1 libXrandr.so.2; do
        grep -q "$library" /tmp/libraries.txt || fail "$library, which the plug-ins open for their window, is not installed"
    done
    say "every binary finds its libraries, and the X11 libraries the window opens are there"

    mapfile -t settings < /check/render-settings
    (cd /tmp && offline 120 dravik-render /check/input.wav /tmp/rendered.wav "${settings[@]}") \
        || fail "dravik-render could not render with the installed plug-in"
    if ! cmp -s /tmp/rendered.wav /check/expected.wav; then
        fail "dravik-render on the clean system gives other samples than the build tree's renderer"
    fi
    say "dravik-render renders through /usr/lib/vst3: $(sha256sum < /tmp/rendered.wav | cut -c1-16), the same bytes as the build tree"

    (cd /tmp && offline 120 dravik-render /check/input.wav /tmp/preset.wav --preset "Glow Lead" --quiet) \
        || fail "dravik-render --preset did not find the factory preset that the VST3 package installed"
    say "dravik-render --preset \"Glow Lead\" renders with the preset in /usr/share/vst3/presets"

    version=$(offline 30 dravik-orrel --version) || fail "dravik-orrel --version failed"
    say "dravik-orrel --version: $version"

    timeout 600 apt-get purge -y -q "${packages[@]}" > /tmp/purge.log 2>&1 || { cat /tmp/purge.log; fail "apt could not remove the packages"; }
    timeout 600 apt-get autoremove --purge -y -q > /tmp/autoremove.log 2>&1 || { cat /tmp/autoremove.log; fail "apt autoremove failed"; }
    dpkg-query -W -f='${Package}\n' | LC_ALL=C sort > /tmp/packages-after.txt
    diff -u /tmp/packages-before.txt /tmp/packages-after.txt || fail "removing the packages left packages behind (above)"
    snapshot > /tmp/after.txt
    diff -u /tmp/before.txt /tmp/after.txt || fail "removing the packages left files behind or took some away (above)"
    say "removing the packages and what apt pulled in for them leaves the system as it was"
}

#==============================================================================
tools_system()
{
    say "2. with the checking tools: $(dpkg-query -W -f='${Package}\n' | wc -l) packages installed"
    apt_install /check/dist/*.deb

    lv2_found
    clap_scanned

    if [[ $arch == arm64 ]]; then
        lv2_renders
        return 0
    fi

    # lv2_validate cannot take paths with spaces, so it reads a copy of the description, and the
    # terms pedalboard hosts read that Debian's LV2 schemas do not define.
    mkdir -p /tmp/lv2-description
    cp "/usr/lib/lv2/Dravik Orrel.lv2"/*.ttl /tmp/lv2-description/
    offline 120 lv2_validate /tmp/lv2-description/*.ttl /check/pedalboard-terms.ttl > /tmp/lv2-validate.log 2>&1 || true
    ! grep -q 'Skipping file /tmp/lv2-description' /tmp/lv2-validate.log || fail "lv2_validate skipped the description"
    grep -q '^Found 0 errors among' /tmp/lv2-validate.log || { cat /tmp/lv2-validate.log; fail "lv2_validate reports errors"; }
    say "the LV2 description validates against the LV2 schemas ($(tail -n1 /tmp/lv2-validate.log))"

    lv2_renders

    # The project's own rule for Steinberg's validator (scripts/run-validator.sh): every check passes
    # but the known one, on the bundle as installed.
    result=$(cd /tmp && offline 900 env DRAVIK_VALIDATOR=/check/validator bash /check/run-validator.sh normal "/usr/lib/vst3/Dravik Orrel.vst3") \
        || { echo "$result"; fail "Steinberg's validator rejects the VST3 in /usr/lib/vst3"; }
    say "Steinberg's validator on /usr/lib/vst3/Dravik Orrel.vst3: $(echo "$result" | tr '\n' ' ')"

    desktop-file-validate /usr/share/applications/dravik-orrel.desktop || fail "the desktop entry does not validate"
    appstreamcli validate --no-net --strict /usr/share/metainfo/org.kovrin.DravikOrrel.metainfo.xml \
        || fail "the AppStream metainfo does not validate"
    say "the desktop entry and the AppStream metainfo validate"

    # The standalone on JACK's dummy backend under a private server name, with no display.
    server="dravik-clean-system"
    export JACK_DEFAULT_SERVER="$server"
    mkdir -p /tmp/home
    timeout 120 unshare --net -- bash -c '
        set -euo pipefail
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > /tmp/jackd.log 2>&1 &
        jackd=$!
        timeout 20 jack_wait -w -t 15 > /dev/null 2>&1 || { cat /tmp/jackd.log; echo "jackd did not start" >&2; exit 1; }
        HOME=/tmp/home dravik-orrel > /tmp/standalone.log 2>&1 &
        program=$!
        ports=""
        for ((i = 0; i < 100; ++i)); do
            ports=$(jack_lsp 2>/dev/null | grep -c "^Dravik Orrel:" || true)
            ((ports >= 4)) && break
            kill -0 $program 2>/dev/null || break
            sleep 0.2
        done
        jack_lsp 2>/dev/null | grep "^Dravik Orrel:" | sed "s/^/[clean-system]   port /" || true
        kill -TERM $program 2>/dev/null || true
        for ((i = 0; i < 50; ++i)); do kill -0 $program 2>/dev/null || break; sleep 0.1; done
        if kill -0 $program 2>/dev/null; then kill -KILL $program; echo "dravik-orrel did not quit on SIGTERM within 5 s" >&2; exit 1; fi
        kill -TERM $jackd; wait $jackd 2>/dev/null || true
        ((ports >= 4)) || { cat /tmp/standalone.log; echo "dravik-orrel showed $ports ports on JACK, not 4" >&2; exit 1; }
    ' || fail "the standalone did not play on JACK's dummy backend"
    say "dravik-orrel plays on JACK's dummy backend (4 ports) and quits on SIGTERM"
}

# Qtractor's own scanner (from Debian 12's qtractor package, unpacked into /check: it needs only
# Qt's core library) lists the installed CLAP as Qtractor sees it: stereo, one MIDI input, every parameter, its window.
clap_scanned()
{
    local clap="/usr/lib/clap/Dravik Orrel.clap" line
    line=$(printf 'CLAP:%s\n' "$clap" | offline 300 env -u DISPLAY QT_QPA_PLATFORM=offscreen \
        /check/qtractor/usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | grep -F "|$clap|" || true)
    [[ $line == "CLAP|Dravik Orrel|2:2|1:0|27:0|GUI,"*"|$clap|"* ]] \
        || fail "Qtractor's scanner does not list the installed CLAP as expected: '${line}'"
    say "Qtractor's scanner lists the installed CLAP: $line"
}

# lilv finds the installed LV2's plug-ins, stereo and mono, once each, and reads their ports.
lv2_found()
{
    local uri uris
    for uri in urn:kovrin:dravik-orrel urn:kovrin:dravik-orrel:mono; do
        uris=$(offline 60 lv2ls | grep -cx "$uri" || true)
        ((uris == 1)) || fail "lv2ls lists $uri $uris times, not once"
        say "lv2ls lists $uri once"
        if [[ $arch == arm64 ]]; then
            offline 120 lv2info "$uri" > /tmp/lv2info.log 2>&1 || { cat /tmp/lv2info.log; fail "lv2info could not read $uri"; }
            grep -Eq 'Binary:.*/usr/lib/lv2/.*/dravik-orrel-dsp\.so' /tmp/lv2info.log \
                || { cat /tmp/lv2info.log; fail "lv2info does not find the installed LV2's binary"; }
            say "lv2info reads $uri from /usr/lib/lv2: $(grep -c 'Symbol:' /tmp/lv2info.log) ports"
        fi
    done
}

# As a pedalboard runs it: control ports only, no display. On arm64 the reference is made here,
# from the build tree's LV2, as lilv's arm64 lv2apply runs only in this system.
lv2_renders()
{
    mapfile -t lv2apply_settings < /check/lv2apply-settings
    if [[ $arch == arm64 ]]; then
        offline 600 env -u DISPLAY LV2_PATH=/check/build-lv2 lv2apply -i /check/input-stereo.wav -o /check/expected-lv2.wav \
            "${lv2apply_settings[@]}" urn:kovrin:dravik-orrel > /tmp/lv2apply.log 2>&1 || { cat /tmp/lv2apply.log; fail "lv2apply could not run the build tree's LV2"; }
    fi
    offline 120 env -u DISPLAY lv2apply -i /check/input-stereo.wav -o /tmp/lv2apply.wav "${lv2apply_settings[@]}" \
        urn:kovrin:dravik-orrel > /tmp/lv2apply.log 2>&1 || { cat /tmp/lv2apply.log; fail "lv2apply could not run the LV2"; }
    cmp -s /tmp/lv2apply.wav /check/expected-lv2.wav || fail "lv2apply renders other samples through /usr/lib/lv2 than through the build tree"
    say "lv2apply renders through /usr/lib/lv2 without a display: $(sha256sum < /tmp/lv2apply.wav | cut -c1-16), the same bytes as the build tree"
}

case "$step" in
    bare) bare_system ;;
    tools) tools_system ;;
    *) fail "no step $step" ;;
esac

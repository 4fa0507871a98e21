#!/usr/bin/env bash
# Checks the portable archive in dist/: its install.sh installs for a user into a home that
# already holds other plug-ins and programs, again over itself (keeping a factory preset the user
# edited), keeps a file the user changed, refuses without a home, and --uninstall leaves the home
# exactly as it was, also after an install that failed half-way, and in homes whose paths hold a
# space, &, |, quotes, a backslash, $ or %, where the menu entry must validate and start the
# program, and an empty ~/.local/bin made beforehand must stay.
#
#   packaging/check-archive.sh [DIST_DIR]
set -euo pipefail

dist="${1:-dist}"
cd "$(dirname "$0")/.."

fail() { printf 'check-archive: FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '[archive] %s\n' "$*"; }

command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing: install the Debian package desktop-file-utils"
source tests/install/desktop-entry.sh

# The menu entry in a home is valid, and its Exec line starts the program installed there.
check_menu_entry()
{
    local problem
    problem=$(menu_entry_problem "$1/.local/share/applications/dravik-orrel.desktop" "$1/.local/bin/dravik-orrel")
    [[ -z $problem ]] || fail "in $1: $problem"
}

archive=$(ls "$dist"/dravik-orrel-*-linux-x86_64.tar.gz 2>/dev/null | head -n1 || true)
[[ -n $archive ]] || fail "no dravik-orrel-*-linux-x86_64.tar.gz in $dist: run make package"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$archive" -C "$work"
install_sh=$(ls "$work"/*/install.sh)
home="$work/home"

# Everything in the home, with each file's checksum, to compare before and after.
inventory() { (cd "$home" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }

# A home in use: its own plug-ins, programs and menu entries must come through untouched.
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin" "$home/.local/share/applications"
echo other > "$home/.vst3/Other.vst3/marker"
echo '#!/bin/sh' > "$home/.local/bin/other-tool"
chmod 755 "$home/.local/bin/other-tool"
echo '[Desktop Entry]' > "$home/.local/share/applications/other.desktop"
inventory > "$work/before.txt"

run() { env -u SUDO_USER HOME="$home" PATH="$home/.local/bin:$PATH" timeout 120 bash "$install_sh" "$@"; }

run --user > "$work/install.log" || { cat "$work/install.log"; fail "install.sh --user failed"; }
for path in ".vst3/Dravik Orrel.vst3/Contents/x86_64-linux/Dravik Orrel.so" ".lv2/Dravik Orrel.lv2/manifest.ttl" \
    ".vst3/presets/Kovrin/Dravik Orrel/Glow Lead.vstpreset" ".lv2/Dravik Orrel.lv2/presets.ttl" \
    ".lv2/Dravik Orrel.lv2/dravik-orrel-dsp.so" ".lv2/Dravik Orrel.lv2/dravik-orrel-ui.so" ".clap/Dravik Orrel.clap" \
    .local/bin/dravik-orrel .local/bin/dravik-render .local/share/applications/dravik-orrel.desktop \
    .local/share/icons/hicolor/scalable/apps/dravik-orrel.svg .local/share/icons/hicolor/48x48/apps/dravik-orrel.png \
    .local/share/metainfo/org.kovrin.DravikOrrel.metainfo.xml .local/share/man/man1/dravik-render.1.gz; do
    [[ -e "$home/$path" ]] || fail "install.sh --user did not install ~/$path"
done
check_menu_entry "$home"
version=$(timeout 30 "$home/.local/bin/dravik-orrel" --version) || fail "the installed dravik-orrel does not start"
say "install.sh --user installed the plug-ins, both programs and the menu entry; $version"

# A factory preset the user edited stays through a second install, which says so; as installed
# again, --uninstall takes it away below.
preset="$home/.vst3/presets/Kovrin/Dravik Orrel/Glow Lead.vstpreset"
cp "$preset" "$work/factory.vstpreset"
printf 'edited' >> "$preset"
cp "$preset" "$work/edited.vstpreset"
run --user > "$work/again.log" || { cat "$work/again.log"; fail "install.sh --user a second time failed"; }
grep -q "already installed" "$work/again.log" || fail "a second install.sh --user did not say it replaces the first"
say "a second install.sh --user says: $(grep "already installed" "$work/again.log" | head -n1)"
cmp -s "$preset" "$work/edited.vstpreset" || fail "a second install.sh --user overwrote a factory preset the user edited"
grep -qF "kept $preset" "$work/again.log" || { cat "$work/again.log"; fail "a second install.sh --user did not say it kept the edited $preset"; }
say "and: $(grep -F "kept $preset" "$work/again.log")"
cp "$work/factory.vstpreset" "$preset"

# A file the user changed is kept by --uninstall, and named.
echo "# mine" >> "$home/.local/share/applications/dravik-orrel.desktop"
run --user --uninstall > "$work/uninstall.log" || { cat "$work/uninstall.log"; fail "install.sh --user --uninstall failed"; }
grep -q "kept .*dravik-orrel.desktop" "$work/uninstall.log" || fail "--uninstall did not keep and name the changed menu entry"
[[ -f "$home/.local/share/applications/dravik-orrel.desktop" ]] || fail "--uninstall removed a file the user changed"
rm "$home/.local/share/applications/dravik-orrel.desktop"
inventory > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "install.sh --user then --uninstall did not leave the home as it was (above)"
say "install.sh --user --uninstall keeps the changed menu entry and otherwise leaves the home as it was"

run --user --uninstall > "$work/nothing.log" || fail "--uninstall with nothing installed failed"
say "--uninstall with nothing installed: $(cat "$work/nothing.log")"

# An install that fails half-way (here a file stands where the menu entry's folder must go) is
# recorded as far as it got, so --uninstall still removes what it put down.
home="$work/half-way"
mkdir -p "$home/.local/share"
echo '[Desktop Entry]' > "$home/.local/share/applications"
inventory > "$work/before.txt"
if run --user > "$work/half-way.log" 2>&1; then fail "install.sh --user succeeded with a file in place of its menu entry's folder"; fi
run --user --uninstall > "$work/half-way-uninstall.log" || { cat "$work/half-way-uninstall.log"; fail "--uninstall after a failed install failed"; }
inventory > "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" || fail "--uninstall after an install that failed half-way did not leave the home as it was (above)"
say "--uninstall after an install that failed half-way leaves the home as it was"

# Homes whose paths the menu entry must quote, each with an empty ~/.local/bin made beforehand,
# which stays.
for name in "${unusual_homes[@]}"; do
    home="$work/unusual/$name"
    mkdir -p "$home/.local/bin"
    inventory > "$work/before.txt"
    run --user > "$work/install.log" || { cat "$work/install.log"; fail "install.sh --user into the home '$name' failed"; }
    check_menu_entry "$home"
    run --user --uninstall > "$work/uninstall.log" || { cat "$work/uninstall.log"; fail "--uninstall in the home '$name' failed"; }
    inventory > "$work/after.txt"
    diff -u "$work/before.txt" "$work/after.txt" || fail "install.sh --user then --uninstall did not leave the home '$name' as it was (above)"
done
say "in homes named $(printf "'%s' " "${unusual_homes[@]}")the menu entry validates and starts the program, and --uninstall leaves the home (its empty ~/.local/bin too) as it was"

# No home: nothing is done, and the reason is given.
if out=$(env -u HOME timeout 60 bash "$install_sh" --user 2>&1); then fail "install.sh --user without HOME succeeded"; fi
say "without HOME: $out"
if out=$(HOME="$work/missing" timeout 60 bash "$install_sh" --user 2>&1); then fail "install.sh --user into a missing home succeeded"; fi
[[ ! -e "$work/missing" ]] || fail "install.sh --user created a missing home"
say "with a missing home: $out"
# --system, as root, in a private mount namespace over an empty /usr/local, so this machine's own
# /usr/local is never touched; an LV2 bundle there with the same URI must be warned about.
if [[ $EUID -eq 0 ]] && command -v unshare >/dev/null; then
    timeout 300 unshare --mount --propagation private -- bash -euo pipefail -c '
        install_sh="$1" work="$2"
        source "$3"
        mount -t tmpfs tmpfs /usr/local
        mkdir -p /usr/local/lib/lv2/old-copy.lv2
        echo "<urn:kovrin:dravik-orrel> a <http://lv2plug.in/ns/lv2core#Plugin> ." > /usr/local/lib/lv2/old-copy.lv2/manifest.ttl
        find /usr/local -printf "%y %m %p\n" | LC_ALL=C sort > "$work/system-before.txt"
        env -u SUDO_USER bash "$install_sh" --system > "$work/system.log"
        grep -q "warning: /usr/local/lib/lv2/old-copy.lv2 is another copy" "$work/system.log"
        test -x /usr/local/bin/dravik-render -a -f "/usr/local/lib/vst3/Dravik Orrel.vst3/Contents/x86_64-linux/Dravik Orrel.so"
        test -f /usr/local/share/icons/hicolor/scalable/apps/dravik-orrel.svg
        problem=$(menu_entry_problem /usr/local/share/applications/dravik-orrel.desktop /usr/local/bin/dravik-orrel)
        [[ -z $problem ]] || { echo "$problem" >&2; false; }
        env -u SUDO_USER bash "$install_sh" --system --uninstall > "$work/system-uninstall.log"
        find /usr/local -printf "%y %m %p\n" | LC_ALL=C sort > "$work/system-after.txt"
        diff -u "$work/system-before.txt" "$work/system-after.txt"
    ' check "$install_sh" "$work" "$PWD/tests/install/desktop-entry.sh" || { cat "$work"/system*.log 2>/dev/null; fail "install.sh --system and --uninstall in a scratch /usr/local"; }
    say "install.sh --system installs into /usr/local, warns about another copy there, and --uninstall leaves it as it was"
fi
say "the archive passes"

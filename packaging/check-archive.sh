#!/usr/bin/env bash
# Checks the portable archive in dist/: its install.sh installs for a user into a home that
# already holds other plug-ins and programs, again over itself, keeps a file the user changed,
# refuses without a home, and --uninstall leaves the home exactly as it was.
#
#   packaging/check-archive.sh [DIST_DIR]
set -euo pipefail

dist="${1:-dist}"
cd "$(dirname "$0")/.."

fail() { printf 'check-archive: FAIL: %s\n' "$*" >&2; exit 1; }
say() { printf '[archive] %s\n' "$*"; }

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
    .local/bin/dravik-orrel .local/bin/dravik-render .local/share/applications/dravik-orrel.desktop \
    .local/share/icons/hicolor/scalable/apps/dravik-orrel.svg .local/share/icons/hicolor/48x48/apps/dravik-orrel.png \
    .local/share/metainfo/org.kovrin.DravikOrrel.metainfo.xml .local/share/man/man1/dravik-render.1.gz; do
    [[ -e "$home/$path" ]] || fail "install.sh --user did not install ~/$path"
done
grep -qx "Exec=$home/.local/bin/dravik-orrel" "$home/.local/share/applications/dravik-orrel.desktop" \
    || fail "the installed menu entry does not run ~/.local/bin/dravik-orrel"
version=$(timeout 30 "$home/.local/bin/dravik-orrel" --version) || fail "the installed dravik-orrel does not start"
say "install.sh --user installed the plug-ins, both programs and the menu entry; $version"

run --user > "$work/again.log" || { cat "$work/again.log"; fail "install.sh --user a second time failed"; }
grep -q "already installed" "$work/again.log" || fail "a second install.sh --user did not say it replaces the first"
say "a second install.sh --user says: $(grep "already installed" "$work/again.log" | head -n1)"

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
        mount -t tmpfs tmpfs /usr/local
        mkdir -p /usr/local/lib/lv2/old-copy.lv2
        echo "<urn:kovrin:dravik-orrel> a <http://lv2plug.in/ns/lv2core#Plugin> ." > /usr/local/lib/lv2/old-copy.lv2/manifest.ttl
        find /usr/local -printf "%y %m %p\n" | LC_ALL=C sort > "$work/system-before.txt"
        env -u SUDO_USER bash "$install_sh" --system > "$work/system.log"
        grep -q "warning: /usr/local/lib/lv2/old-copy.lv2 is another copy" "$work/system.log"
        test -x /usr/local/bin/dravik-render -a -f "/usr/local/lib/vst3/Dravik Orrel.vst3/Contents/x86_64-linux/Dravik Orrel.so"
        test -f /usr/local/share/icons/hicolor/scalable/apps/dravik-orrel.svg
        grep -qx "Exec=/usr/local/bin/dravik-orrel" /usr/local/share/applications/dravik-orrel.desktop
        env -u SUDO_USER bash "$install_sh" --system --uninstall > "$work/system-uninstall.log"
        find /usr/local -printf "%y %m %p\n" | LC_ALL=C sort > "$work/system-after.txt"
        diff -u "$work/system-before.txt" "$work/system-after.txt"
    ' check "$install_sh" "$work" || { cat "$work"/system*.log 2>/dev/null; fail "install.sh --system and --uninstall in a scratch /usr/local"; }
    say "install.sh --system installs into /usr/local, warns about another copy there, and --uninstall leaves it as it was"
fi
say "the archive passes"

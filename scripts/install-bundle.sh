#!/usr/bin/env bash
# Copies the built VST3 bundle into ~/.vst3 and the LV2 bundle into ~/.lv2, where Linux DAWs
# look for plug-ins, and the offline renderer into ~/.local/bin as dravik-render; then loads
# the installed VST3 through the project's host and describes the LV2 through lilv, and prints
# what each shows.
set -euo pipefail
build="${1:-build/release}"
bundle=$(find "$build/DravikOrrel_artefacts" -maxdepth 3 -type d -name "Dravik Orrel.vst3" | head -n1)
[[ -n "$bundle" ]] || { echo "no built bundle under $build" >&2; exit 1; }

dest="$HOME/.vst3/Dravik Orrel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$dest"
cp -R "$bundle" "$dest"
echo "Installed: $dest"

lv2_bundle=$(find "$build/DravikOrrel_artefacts" -maxdepth 3 -type d -name "Dravik Orrel.lv2" | head -n1)
[[ -n "$lv2_bundle" ]] || { echo "no built LV2 bundle under $build" >&2; exit 1; }
lv2_dest="$HOME/.lv2/Dravik Orrel.lv2"
mkdir -p "$HOME/.lv2"
rm -rf "$lv2_dest"
cp -R "$lv2_bundle" "$lv2_dest"
echo "Installed: $lv2_dest"

render=$(find "$build/tools" -type f -perm -u+x -name dravik_render | head -n1)
[[ -n "$render" ]] || { echo "no built renderer under $build/tools" >&2; exit 1; }
mkdir -p "$HOME/.local/bin"
install -m 755 "$render" "$HOME/.local/bin/dravik-render"
echo "Installed: $HOME/.local/bin/dravik-render"

host=$(find "$build/tools" -type f -perm -u+x \( -name dravik-host -o -name dravik_host \) | head -n1)
[[ -n "$host" ]] || { echo "no built host tool under $build/tools" >&2; exit 1; }
"$host" "$dest"

# LV2 hosts find the bundle in ~/.lv2 through lilv, as lv2info does.
if command -v lv2info >/dev/null; then
    echo "LV2 ($lv2_dest):"
    LV2_PATH="$HOME/.lv2:/usr/lib/lv2" lv2info urn:kovrin:dravik-orrel | sed -n '2,5p'
fi

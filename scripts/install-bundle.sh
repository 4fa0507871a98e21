#!/usr/bin/env bash
# Copies the built VST3 bundle into ~/.vst3 with its factory presets in
# ~/.vst3/presets/Kovrin/Dravik Orrel, and the LV2 bundle (presets inside) into ~/.lv2, where
# Linux DAWs look for plug-ins and presets, the standalone program into ~/.local/bin as dravik-orrel with its entry in
# the desktop's menu, and the offline renderer into ~/.local/bin as dravik-render; then loads
# the installed VST3 through the project's host, describes the LV2 through lilv, starts the
# installed standalone far enough to tell its version, and prints what each shows.
set -euo pipefail
build="${1:-build/release}"
# Copies the bundle of one format from the build into the folder hosts search for it.
install_bundle()
{
    local name="$1" folder="$2"
    local built
    built=$(find "$build/DravikOrrel_artefacts" -maxdepth 3 -type d -name "$name" | head -n1)
    [[ -n "$built" ]] || { echo "no built $name under $build" >&2; exit 1; }
    mkdir -p "$folder"
    rm -rf "${folder:?}/$name"
    cp -R "$built" "$folder/$name"
    echo "Installed: $folder/$name"
}

install_bundle "Dravik Orrel.vst3" "$HOME/.vst3"
install_bundle "Dravik Orrel.lv2" "$HOME/.lv2"
dest="$HOME/.vst3/Dravik Orrel.vst3"
lv2_dest="$HOME/.lv2/Dravik Orrel.lv2"

# Hosts save the musician's own VST3 presets into the same folder as the factory presets, so
# these are copied file by file (the folder is never replaced) and recorded with their
# checksums: `make uninstall` removes exactly these, and only while unchanged.
presets_built=$(find "$build/DravikOrrel_artefacts" -maxdepth 5 -type d -path '*/VST3/presets/Kovrin/Dravik Orrel' | head -n1)
[[ -n "$presets_built" ]] || { echo "no built VST3 presets under $build" >&2; exit 1; }
presets_dest="$HOME/.vst3/presets/Kovrin/Dravik Orrel"
presets_record="$HOME/.local/share/dravik-orrel/make-install-presets"
mkdir -p "$presets_dest" "$(dirname "$presets_record")"
: > "$presets_record"
for preset in "$presets_built"/*.vstpreset; do
    install -m 644 "$preset" "$presets_dest/"
    sha256sum "$presets_dest/$(basename "$preset")" >> "$presets_record"
done
echo "Installed: $presets_dest ($(wc -l < "$presets_record") factory presets)"

render=$(find "$build/tools" -type f -perm -u+x -name dravik_render | head -n1)
[[ -n "$render" ]] || { echo "no built renderer under $build/tools" >&2; exit 1; }
mkdir -p "$HOME/.local/bin"
install -m 755 "$render" "$HOME/.local/bin/dravik-render"
echo "Installed: $HOME/.local/bin/dravik-render"

standalone="$build/DravikOrrel_artefacts/Release/Standalone/Dravik Orrel"
[[ -x "$standalone" ]] || { echo "no built standalone program under $build" >&2; exit 1; }
install -m 755 "$standalone" "$HOME/.local/bin/dravik-orrel"
echo "Installed: $HOME/.local/bin/dravik-orrel"
applications="$HOME/.local/share/applications"
mkdir -p "$applications"
sed "s|@BINARY@|$HOME/.local/bin/dravik-orrel|" packaging/dravik-orrel.desktop > "$applications/dravik-orrel.desktop"
echo "Installed: $applications/dravik-orrel.desktop"

host=$(find "$build/tools" -type f -perm -u+x \( -name dravik-host -o -name dravik_host \) | head -n1)
[[ -n "$host" ]] || { echo "no built host tool under $build/tools" >&2; exit 1; }
"$host" "$dest"

# LV2 hosts find the bundle in ~/.lv2 through lilv, as lv2info does.
if command -v lv2info >/dev/null; then
    echo "LV2 ($lv2_dest):"
    LV2_PATH="$HOME/.lv2:/usr/lib/lv2" lv2info urn:kovrin:dravik-orrel | sed -n '2,5p'
fi

echo "Standalone ($HOME/.local/bin/dravik-orrel):"
"$HOME/.local/bin/dravik-orrel" --version

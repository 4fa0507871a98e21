#!/usr/bin/env bash
# Copies the built VST3 bundle into ~/.vst3 with its factory presets in
# ~/.vst3/presets/Kovrin/Dravik Orrel, the LV2 bundle (presets inside) into ~/.lv2 and the CLAP
# (its presets inside) into ~/.clap, where
# Linux DAWs look for plug-ins and presets, the standalone program into ~/.local/bin as dravik-orrel with its entry in
# the desktop's menu, and the offline renderer into ~/.local/bin as dravik-render; then loads
# the installed VST3 through the project's host, describes the LV2 through lilv, lists the CLAP
# through Qtractor's scanner (when the bootstrap has unpacked it), starts the
# installed standalone far enough to tell its version, and prints what each shows.
set -euo pipefail
build="${1:-build/release}"

# What `make uninstall` reads, in ~/.local/share/dravik-orrel: the factory presets put down, each
# with its checksum, and the folders this install made (not those that were there before, even
# empty). Each line goes in before its file or folder is put in place, so that `make uninstall`
# can undo an install that stopped half-way.
record_dir="$HOME/.local/share/dravik-orrel"
presets_record="$record_dir/make-install-presets"
folders_record="$record_dir/make-install-folders"
# A home installed into by an earlier make install, which kept no list of folders, goes on being
# uninstalled as that one was (scripts/uninstall.sh).
track_folders=1
[[ -f $presets_record && ! -f $folders_record ]] && track_folders=0

# Records a folder make_dir is about to create (packaging/install-folders.sh).
folder_made()
{
    ((track_folders)) && printf '%s\n' "$1" >> "$folders_record"
    return 0
}
# shellcheck source=packaging/install-folders.sh
source packaging/install-folders.sh

# The records' folder comes first, made in one step and recorded at once: until it exists, the
# folders made for it cannot be noted.
find_missing "$record_dir"
mkdir -p "$record_dir"
if ((track_folders && ${#missing[@]})); then
    printf '%s\n' "${missing[@]}" >> "$folders_record"
fi

# Copies the bundle of one format from the build into the folder hosts search for it.
install_bundle()
{
    local name="$1" folder="$2"
    local built
    built=$(find "$build/DravikOrrel_artefacts" "$build/lv2/bundles" -maxdepth 3 -type d -name "$name" 2>/dev/null | head -n1)
    [[ -n "$built" ]] || { echo "no built $name under $build" >&2; exit 1; }
    make_dir "$folder"
    rm -rf "${folder:?}/$name"
    cp -R "$built" "$folder/$name"
    echo "Installed: $folder/$name"
}

install_bundle "Dravik Orrel.vst3" "$HOME/.vst3"
install_bundle "Dravik Orrel.lv2" "$HOME/.lv2"
# The CLAP is one file.
clap_built="$build/clap/Dravik Orrel.clap"
[[ -f "$clap_built" ]] || { echo "no built $clap_built" >&2; exit 1; }
make_dir "$HOME/.clap"
install -m 644 "$clap_built" "$HOME/.clap/Dravik Orrel.clap"
echo "Installed: $HOME/.clap/Dravik Orrel.clap"
dest="$HOME/.vst3/Dravik Orrel.vst3"
lv2_dest="$HOME/.lv2/Dravik Orrel.lv2"

# Hosts save the musician's own VST3 presets into the same folder as the factory presets, so
# these are copied file by file (the folder is never replaced) and recorded with their
# checksums: `make uninstall` removes exactly these, and only while unchanged. A factory preset
# the musician changed since the last install is kept as they left it, and stays recorded with
# the checksum it was installed with, so it counts as changed at the next install too.
presets_built=$(find "$build/DravikOrrel_artefacts" -maxdepth 5 -type d -path '*/VST3/presets/Kovrin/Dravik Orrel' | head -n1)
[[ -n "$presets_built" ]] || { echo "no built VST3 presets under $build" >&2; exit 1; }
presets_dest="$HOME/.vst3/presets/Kovrin/Dravik Orrel"
make_dir "$presets_dest"
checksum() { sha256sum < "$1" | cut -d' ' -f1; }
# The record's lines, "SHA256  PATH", as the last install left them; an install that stopped
# half-way may have left two for one path.
recorded=()
[[ -f $presets_record ]] && mapfile -t recorded < "$presets_record"
changed_since_installed()
{
    local line matched=0 listed=0
    [[ -f $1 ]] || return 1
    for line in "${recorded[@]}"; do
        [[ ${line#*  } == "$1" ]] || continue
        listed=1
        [[ ${line%%  *} == "$(checksum "$1")" ]] && matched=1
    done
    ((listed && !matched))
}
placed=0
for preset in "$presets_built"/*.vstpreset; do
    target="$presets_dest/$(basename "$preset")"
    if changed_since_installed "$target"; then
        echo "Kept: $target (changed after it was installed, so this version's factory preset does not replace it)"
    else
        printf '%s  %s\n' "$(checksum "$preset")" "$target" >> "$presets_record"
        install -m 644 "$preset" "$target"
        placed=$((placed + 1))
    fi
done
# The record again, with the last line written for each factory preset of this version. One of an
# earlier version that this one no longer has goes, unless the musician changed it.
current=()
[[ -f $presets_record ]] && mapfile -t current < "$presets_record"
for line in "${current[@]}"; do
    path=${line#*  }
    if [[ -f "$presets_built/${path##*/}" ]]; then
        printf '%s\n' "$line"
    elif [[ -f $path && ${line%%  *} == "$(checksum "$path")" ]]; then
        rm -f -- "$path"
    fi
done | tac | awk '!seen[substr($0, 67)]++' | tac > "$presets_record.new"
mv -f "$presets_record.new" "$presets_record"
echo "Installed: $presets_dest ($placed factory presets)"

render=$(find "$build/tools" -type f -perm -u+x -name dravik_render | head -n1)
[[ -n "$render" ]] || { echo "no built renderer under $build/tools" >&2; exit 1; }
make_dir "$HOME/.local/bin"
install -m 755 "$render" "$HOME/.local/bin/dravik-render"
echo "Installed: $HOME/.local/bin/dravik-render"

standalone="$build/DravikOrrel_artefacts/Release/Standalone/Dravik Orrel"
[[ -x "$standalone" ]] || { echo "no built standalone program under $build" >&2; exit 1; }
install -m 755 "$standalone" "$HOME/.local/bin/dravik-orrel"
echo "Installed: $HOME/.local/bin/dravik-orrel"
applications="$HOME/.local/share/applications"
make_dir "$applications"
bash packaging/write-desktop-entry.sh packaging/dravik-orrel.desktop "$HOME/.local/bin/dravik-orrel" \
    > "$applications/dravik-orrel.desktop"
echo "Installed: $applications/dravik-orrel.desktop"

host=$(find "$build/tools" -type f -perm -u+x \( -name dravik-host -o -name dravik_host \) | head -n1)
[[ -n "$host" ]] || { echo "no built host tool under $build/tools" >&2; exit 1; }
"$host" "$dest"

# LV2 hosts find the bundle in ~/.lv2 through lilv, as lv2info does. The ~ is lilv's to expand,
# from HOME: lilv also expands a $ in LV2_PATH, so a home written out there would be lost if its
# name held one.
if command -v lv2info >/dev/null; then
    echo "LV2 ($lv2_dest):"
    LV2_PATH="~/.lv2:/usr/lib/lv2" lv2info urn:kovrin:dravik-orrel | sed -n '2,5p'
fi

# What Qtractor sees of the installed CLAP.
scanner=$(compgen -G "${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}/qtractor-scanner/usr/lib/*/qtractor/qtractor_plugin_scan" | head -n1 || true)
if [[ -n $scanner ]]; then
    echo "CLAP ($HOME/.clap/Dravik Orrel.clap), as Qtractor's scanner lists it:"
    printf 'CLAP:%s\n' "$HOME/.clap/Dravik Orrel.clap" | env -u DISPLAY QT_QPA_PLATFORM=offscreen "$scanner" 2>/dev/null || true
fi

echo "Standalone ($HOME/.local/bin/dravik-orrel):"
"$HOME/.local/bin/dravik-orrel" --version

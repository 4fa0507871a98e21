#!/usr/bin/env bash
# `make uninstall`: removes exactly what `make install` (scripts/install-bundle.sh) put into the
# home. The VST3 and LV2 bundles, the CLAP, dravik-orrel with its menu entry, and dravik-render go; of the
# factory VST3 presets, those its record lists, each only while unchanged since (the musician's
# own presets in that folder, and factory presets they edited, stay); then the folders its record
# lists as made by the install, each once it is empty. A folder that was there before the
# install, even empty, stays.
set -euo pipefail
record_dir="$HOME/.local/share/dravik-orrel"
presets_record="$record_dir/make-install-presets"
folders_record="$record_dir/make-install-folders"

rm -rf -- "$HOME/.vst3/Dravik Orrel.vst3" "$HOME/.lv2/Dravik Orrel.lv2" "$HOME/.clap/Dravik Orrel.clap"
rm -f -- "$HOME/.local/bin/dravik-render" "$HOME/.local/bin/dravik-orrel" \
    "$HOME/.local/share/applications/dravik-orrel.desktop"

# A preset may have two lines where an install stopped half-way over another: it goes if it
# matches either.
if [[ -f $presets_record ]]; then
    while IFS= read -r line; do
        sum=${line%%  *} path=${line#*  }
        [[ -f $path && $(sha256sum < "$path" | cut -d' ' -f1) == "$sum" ]] && rm -f -- "$path"
    done < "$presets_record"
fi

folders=()
if [[ -f $folders_record ]]; then
    mapfile -t folders < "$folders_record"
elif [[ -f $presets_record ]]; then
    # An install by an earlier make install, which kept no list: the folders it made where missing.
    for folder in ".vst3/presets/Kovrin/Dravik Orrel" .vst3/presets/Kovrin .vst3/presets .local/share/dravik-orrel \
        .vst3 .lv2 .local/bin .local/share/applications .local/share .local; do
        folders+=("$HOME/$folder")
    done
fi
rm -f -- "$presets_record" "$presets_record.new" "$folders_record"

# Deepest first, so that a folder's own folders have gone before it.
while IFS= read -r folder; do
    [[ -n $folder && -d $folder ]] && rmdir -- "$folder" 2>/dev/null || true
done < <(printf '%s\n' "${folders[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | awk '!seen[$0]++')

echo "Removed the VST3, LV2 and CLAP plug-ins, the factory VST3 presets, dravik-orrel with its menu entry, and dravik-render"

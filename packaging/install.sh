#!/usr/bin/env bash
# Installs Dravik Orrel from this archive, for the current user or for the whole system, and
# removes what it installed again.
#
#   ./install.sh --user                 ~/.vst3 (the VST3 and its presets), ~/.lv2, ~/.local/bin
#                                       and ~/.local/share
#   ./install.sh --system               /usr/local/lib/vst3, /usr/local/lib/lv2, /usr/local/bin
#                                       and /usr/local/share (the VST3 presets in share/vst3/presets;
#                                       as root)
#   ./install.sh --user --uninstall     removes exactly what --user installed
#   ./install.sh --system --uninstall   removes exactly what --system installed
#
# What it installs is recorded, with each file's checksum and each folder it had to create, in
# .../share/dravik-orrel/installed; --uninstall removes those files (a file changed since is kept
# and named), then those folders once they are empty, so the home is left as it was.
set -euo pipefail
umask 022

here=$(cd "$(dirname "$0")" && pwd)
files="$here/files"
version=$(cat "$here/VERSION" 2>/dev/null || echo unknown)
vst3_name="Dravik Orrel.vst3"
lv2_name="Dravik Orrel.lv2"
lv2_uri="urn:kovrin:dravik-orrel"

say() { printf 'install.sh: %s\n' "$*"; }
fail() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

usage()
{
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit "${1:-2}"
}

mode="" uninstall=0
for arg in "$@"; do
    case "$arg" in
        --user) [[ -z $mode || $mode == user ]] || usage; mode=user ;;
        --system) [[ -z $mode || $mode == system ]] || usage; mode=system ;;
        --uninstall) uninstall=1 ;;
        -h | --help) usage 0 ;;
        *) printf 'install.sh: unknown option %s\n\n' "$arg" >&2; usage ;;
    esac
done
[[ -n $mode ]] || usage

# The home of the person installing, also under sudo, for the warnings about their own copies.
user_home=""
if [[ -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
    user_home=$(getent passwd "$SUDO_USER" | cut -d: -f6 || true)
elif [[ -n ${HOME:-} && -d $HOME ]]; then
    user_home=$HOME
fi

if [[ $mode == user ]]; then
    [[ -n ${HOME:-} ]] || fail "HOME is not set, so there is no home to install into: nothing done (--system installs for everyone)"
    [[ -d $HOME ]] || fail "the home $HOME does not exist: nothing done (--system installs for everyone)"
    [[ -w $HOME ]] || fail "the home $HOME is not writable: nothing done"
    if [[ $EUID -eq 0 && -n ${SUDO_USER:-} && $SUDO_USER != root ]]; then
        fail "--user under sudo would leave files owned by root in $HOME: nothing done; run it without sudo"
    fi
    [[ $EUID -ne 0 ]] || say "running as root: working in root's own home, $HOME"
    vst3_dir="$HOME/.vst3"
    vst3_presets_dir="$HOME/.vst3/presets/Kovrin/Dravik Orrel"
    lv2_dir="$HOME/.lv2"
    bin_dir="$HOME/.local/bin"
    share_dir="$HOME/.local/share"
else
    [[ $EUID -eq 0 ]] || fail "--system writes into /usr/local and needs root: nothing done; run it as sudo $0 --system"
    vst3_dir="/usr/local/lib/vst3"
    vst3_presets_dir="/usr/local/share/vst3/presets/Kovrin/Dravik Orrel"
    lv2_dir="/usr/local/lib/lv2"
    bin_dir="/usr/local/bin"
    share_dir="/usr/local/share"
fi
record_dir="$share_dir/dravik-orrel"
record="$record_dir/installed"

#==============================================================================
# The record: "file SHA256 PATH" for each installed file, "dir PATH" for each folder created.
created_dirs=()
installed_files=()

read_record()
{
    old_dirs=() old_files=()
    [[ -f $record ]] || return 0
    local kind rest
    while IFS=' ' read -r kind rest; do
        case "$kind" in
            dir) old_dirs+=("$rest") ;;
            file) old_files+=("$rest") ;;
        esac
    done < "$record"
}

# Creates a folder and the parents it lacks, remembering each one it made.
make_dir()
{
    local dir="$1" missing=()
    while [[ ! -d $dir ]]; do
        missing=("$dir" "${missing[@]}")
        dir=$(dirname "$dir")
    done
    for dir in "${missing[@]}"; do
        mkdir -m 755 "$dir"
        created_dirs+=("$dir")
    done
}

put_file()
{
    local source="$1" target="$2" mode="$3"
    make_dir "$(dirname "$target")"
    install -m "$mode" "$source" "$target.dravik-new"
    mv -f "$target.dravik-new" "$target"
    installed_files+=("$(sha256sum "$target" | cut -d' ' -f1) $target")
}

# Copies a bundle file by file, so that each one is recorded; an older copy goes first.
put_bundle()
{
    local source="$1" target="$2" path
    if [[ -e $target ]]; then
        say "replacing the copy in $target"
        rm -rf "$target"
    fi
    while IFS= read -r -d '' path; do
        local relative="${path#"$source"/}"
        if [[ -d $path ]]; then
            make_dir "$target/$relative"
        else
            local mode=644
            [[ -x $path ]] && mode=755
            put_file "$path" "$target/$relative" "$mode"
        fi
    done < <(find "$source" -mindepth 1 -print0 | sort -z)
}

# Removes a recorded file unless it was changed since it was installed.
remove_file()
{
    local sum="${1%% *}" path="${1#* }"
    [[ -e $path ]] || return 0
    if [[ $(sha256sum "$path" | cut -d' ' -f1) == "$sum" ]]; then
        rm -f "$path"
    else
        say "kept $path: it was changed after it was installed"
    fi
}

# Removes the recorded folders that are empty, deepest first.
remove_dirs()
{
    local dir
    while IFS= read -r dir; do
        [[ -n $dir && -d $dir ]] && rmdir -- "$dir" 2>/dev/null || true
    done < <(printf '%s\n' "$@" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
}

#==============================================================================
uninstall_all()
{
    read_record
    if [[ ! -f $record ]]; then
        say "nothing to remove: $record does not exist (Dravik Orrel was not installed with --$mode)"
        return 0
    fi
    local entry
    for entry in "${old_files[@]}"; do
        remove_file "$entry"
    done
    rm -f "$record"
    remove_dirs "${old_dirs[@]}" "$record_dir"
    say "removed Dravik Orrel (--$mode)"
}

# A host takes the first plug-in with a given identity that it finds, and it searches the user's
# folders first; VST3 hosts then search /usr/lib/vst3 before /usr/local/lib/vst3, lilv searches
# /usr/local/lib/lv2 before /usr/lib/lv2.
warn_shadows()
{
    local shadows=() bundle
    if [[ -n $user_home && ( $mode == system || $user_home != "$HOME" ) ]]; then
        [[ -d "$user_home/.vst3/$vst3_name" ]] && shadows+=("$user_home/.vst3/$vst3_name")
        [[ -d "$user_home/.lv2/$lv2_name" ]] && shadows+=("$user_home/.lv2/$lv2_name")
    fi
    [[ $mode == system && -d "/usr/lib/vst3/$vst3_name" ]] && shadows+=("/usr/lib/vst3/$vst3_name")
    # The same LV2 URI in a bundle of another name would stand in as well.
    local folders=("$lv2_dir")
    [[ -n $user_home ]] && folders+=("$user_home/.lv2")
    local folder
    for folder in "${folders[@]}"; do
        for bundle in "$folder"/*.lv2; do
            [[ -f $bundle/manifest.ttl && $(basename "$bundle") != "$lv2_name" ]] || continue
            grep -q "$lv2_uri" "$bundle/manifest.ttl" && shadows+=("$bundle")
        done
    done
    for bundle in "${shadows[@]}"; do
        say "warning: $bundle is another copy of Dravik Orrel that hosts find before this one (or beside it) and may load instead: remove it to use $version"
    done
    return 0
}

install_all()
{
    [[ -d "$files/vst3/$vst3_name" && -d "$files/lv2/$lv2_name" ]] || fail "no plug-ins beside install.sh in $files: is the archive complete?"
    read_record
    if [[ -f $record ]]; then
        say "Dravik Orrel is already installed here (--$mode): replacing it with $version"
        created_dirs=("${old_dirs[@]}")
    fi
    warn_shadows

    put_bundle "$files/vst3/$vst3_name" "$vst3_dir/$vst3_name"
    put_bundle "$files/lv2/$lv2_name" "$lv2_dir/$lv2_name"

    # The factory presets file by file: hosts save the musician's own VST3 presets in the same
    # folder, and those stay.
    local preset
    for preset in "$files/vst3-presets"/*.vstpreset; do
        [[ -f $preset ]] && put_file "$preset" "$vst3_presets_dir/$(basename "$preset")" 644
    done

    put_file "$files/bin/dravik-orrel" "$bin_dir/dravik-orrel" 755
    put_file "$files/bin/dravik-render" "$bin_dir/dravik-render" 755

    local path relative
    while IFS= read -r -d '' path; do
        relative="${path#"$files"/share/}"
        [[ $relative == applications/* ]] && continue
        put_file "$path" "$share_dir/$relative" 644
    done < <(find "$files/share" -type f -print0 | sort -z)

    # The menu entry names the program by its full path: ~/.local/bin may not be on PATH.
    make_dir "$share_dir/applications"
    sed "s|@BINARY@|$bin_dir/dravik-orrel|" "$files/share/applications/dravik-orrel.desktop" \
        > "$share_dir/applications/dravik-orrel.desktop.dravik-new"
    chmod 644 "$share_dir/applications/dravik-orrel.desktop.dravik-new"
    mv -f "$share_dir/applications/dravik-orrel.desktop.dravik-new" "$share_dir/applications/dravik-orrel.desktop"
    installed_files+=("$(sha256sum "$share_dir/applications/dravik-orrel.desktop" | cut -d' ' -f1) $share_dir/applications/dravik-orrel.desktop")

    # Files of the copy replaced that this version no longer has.
    local entry kept
    for entry in "${old_files[@]}"; do
        kept=0
        for path in "${installed_files[@]}"; do
            [[ ${path#* } == "${entry#* }" ]] && kept=1 && break
        done
        ((kept)) || remove_file "$entry"
    done

    make_dir "$record_dir"
    {
        for path in "${created_dirs[@]}"; do printf 'dir %s\n' "$path"; done | awk '!seen[$0]++'
        for path in "${installed_files[@]}"; do printf 'file %s\n' "$path"; done
    } > "$record.dravik-new"
    chmod 644 "$record.dravik-new"
    mv -f "$record.dravik-new" "$record"

    say "installed Dravik Orrel $version (--$mode):"
    say "  VST3        $vst3_dir/$vst3_name, its presets in $vst3_presets_dir"
    say "  LV2         $lv2_dir/$lv2_name"
    say "  standalone  $bin_dir/dravik-orrel, with its menu entry"
    say "  renderer    $bin_dir/dravik-render"
    case ":$PATH:" in
        *":$bin_dir:"*) ;;
        *) say "note: $bin_dir is not on PATH; run the programs by their full path or add it" ;;
    esac
    say "remove it with: $0 --$mode --uninstall"
}

if ((uninstall)); then
    uninstall_all
else
    install_all
fi

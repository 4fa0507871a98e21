#!/usr/bin/env bash
# Installs Dravik Orrel from this archive, for the current user or for the whole system, and
# removes what it installed again.
#
#   ./install.sh --user                 ~/.vst3 (the VST3 and its presets), ~/.lv2, ~/.clap,
#                                       ~/.local/bin and ~/.local/share
#   ./install.sh --system               /usr/local/lib/vst3, /usr/local/lib/lv2, /usr/local/lib/clap,
#                                       /usr/local/bin and /usr/local/share (the VST3 presets in
#                                       share/vst3/presets; as root)
#   ./install.sh --user --uninstall     removes exactly what --user installed
#   ./install.sh --system --uninstall   removes exactly what --system installed
#
# What it installs is recorded, with each file's checksum and each folder it had to create, in
# .../share/dravik-orrel/installed, each as it is put in place; --uninstall removes those files (a
# file changed since is kept and named), then those folders once they are empty, so the home is
# left as it was, also after an install that stopped half-way. Installing again keeps a factory
# preset changed since the last install.
set -euo pipefail
umask 022

here=$(cd "$(dirname "$0")" && pwd)
files="$here/files"
version=$(cat "$here/VERSION" 2>/dev/null || echo unknown)
vst3_name="Dravik Orrel.vst3"
lv2_name="Dravik Orrel.lv2"
clap_name="Dravik Orrel.clap"
lv2_uri="urn:kovrin:dravik-orrel"

say() { printf 'install.sh: %s\n' "$*"; }
fail() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

usage()
{
    sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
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
    clap_dir="$HOME/.clap"
    bin_dir="$HOME/.local/bin"
    share_dir="$HOME/.local/share"
else
    [[ $EUID -eq 0 ]] || fail "--system writes into /usr/local and needs root: nothing done; run it as sudo $0 --system"
    vst3_dir="/usr/local/lib/vst3"
    vst3_presets_dir="/usr/local/share/vst3/presets/Kovrin/Dravik Orrel"
    lv2_dir="/usr/local/lib/lv2"
    clap_dir="/usr/local/lib/clap"
    bin_dir="/usr/local/bin"
    share_dir="/usr/local/share"
fi
record_dir="$share_dir/dravik-orrel"
record="$record_dir/installed"

#==============================================================================
# The record: "file SHA256 PATH" for each installed file, "dir PATH" for each folder created. Each
# line goes in before its file or folder is put in place, so --uninstall can undo an install that
# stopped half-way; a finished install then rewrites the record to what is installed.
created_dirs=()
installed_files=()

read_record()
{
    old_dirs=() old_files=()
    [[ -f $record ]] || return 0
    local line
    while IFS= read -r line; do
        case "$line" in
            "dir "*) old_dirs+=("${line#dir }") ;;
            # An earlier install took the checksum from sha256sum's output, which starts with a
            # backslash for a name that holds one.
            "file "*) line=${line#file }; old_files+=("${line#\\}") ;;
        esac
    done < "$record"
}

note() { printf '%s\n' "$1" >> "$record"; }

checksum() { sha256sum < "$1" | cut -d' ' -f1; }

# The checksums the record holds for a path: more than one where an install stopped half-way
# over an earlier one.
recorded_sums()
{
    local entry
    for entry in "${old_files[@]}"; do
        [[ ${entry#* } == "$1" ]] && printf '%s\n' "${entry%% *}"
    done
    return 0
}

# Whether a recorded file was changed after it was installed.
changed_since_installed()
{
    local sums
    sums=$(recorded_sums "$1")
    [[ -n $sums && -e $1 ]] && ! grep -qxF -- "$(checksum "$1")" <<< "$sums"
}

# Records a folder make_dir is about to create (install-folders.sh, beside this script).
folder_made()
{
    note "dir $1"
    created_dirs+=("$1")
}
[[ -f $here/install-folders.sh ]] || fail "no install-folders.sh beside install.sh in $here: is the archive complete?"
# shellcheck source=packaging/install-folders.sh
source "$here/install-folders.sh"

# The record's own folder comes first, made in one step and recorded at once: until it exists,
# the folders made for it cannot be noted.
start_record()
{
    find_missing "$record_dir"
    mkdir -p "$record_dir"
    ((${#missing[@]} == 0)) || printf 'dir %s\n' "${missing[@]}" >> "$record"
    created_dirs+=("${missing[@]}")
}

put_file()
{
    local source="$1" target="$2" mode="$3" sum
    make_dir "$(dirname "$target")"
    sum=$(checksum "$source")
    note "file $sum $target"
    install -m "$mode" "$source" "$target.dravik-new"
    mv -f "$target.dravik-new" "$target"
    installed_files+=("$sum $target")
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

# Removes a recorded file unless it was changed since it was installed, and what an install
# that stopped half-way left of it.
remove_file()
{
    local path="$1"
    rm -f -- "$path.dravik-new"
    [[ -e $path ]] || return 0
    if changed_since_installed "$path"; then
        say "kept $path: it was changed after it was installed"
    else
        rm -f -- "$path"
    fi
}

# The recorded files' paths, each once.
recorded_paths()
{
    local entry
    for entry in "${old_files[@]}"; do
        printf '%s\n' "${entry#* }"
    done | awk '!seen[$0]++'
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
    local path
    while IFS= read -r path; do
        remove_file "$path"
    done < <(recorded_paths)
    rm -f -- "$record" "$record.dravik-new"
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
        [[ -f "$user_home/.clap/$clap_name" ]] && shadows+=("$user_home/.clap/$clap_name")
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
    [[ -d "$files/vst3/$vst3_name" && -d "$files/lv2/$lv2_name" && -f "$files/clap/$clap_name" ]] || fail "no plug-ins beside install.sh in $files: is the archive complete?"
    [[ -f "$here/write-desktop-entry.sh" ]] || fail "no write-desktop-entry.sh beside install.sh in $here: is the archive complete?"
    read_record
    if [[ -f $record ]]; then
        say "Dravik Orrel is already installed here (--$mode): replacing it with $version"
        created_dirs=("${old_dirs[@]}")
    fi
    warn_shadows

    start_record
    put_bundle "$files/vst3/$vst3_name" "$vst3_dir/$vst3_name"
    put_bundle "$files/lv2/$lv2_name" "$lv2_dir/$lv2_name"
    put_file "$files/clap/$clap_name" "$clap_dir/$clap_name" 644

    # The factory presets file by file: hosts save the musician's own VST3 presets in the same
    # folder, and those stay. A factory preset the musician changed since the last install stays
    # as they left it, and stays recorded as changed.
    local preset target
    for preset in "$files/vst3-presets"/*.vstpreset; do
        [[ -f $preset ]] || continue
        target="$vst3_presets_dir/$(basename "$preset")"
        if changed_since_installed "$target"; then
            say "kept $target: it was changed after it was installed, so this version's factory preset does not replace it"
            installed_files+=("$(recorded_sums "$target" | head -n1) $target")
        else
            put_file "$preset" "$target" 644
        fi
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
    desktop_entry=$(mktemp)
    trap 'rm -f -- "$desktop_entry"' EXIT
    bash "$here/write-desktop-entry.sh" "$files/share/applications/dravik-orrel.desktop" "$bin_dir/dravik-orrel" > "$desktop_entry"
    put_file "$desktop_entry" "$share_dir/applications/dravik-orrel.desktop" 644

    # Files of the copy replaced that this version no longer has.
    local entry kept
    while IFS= read -r path; do
        kept=0
        for entry in "${installed_files[@]}"; do
            [[ ${entry#* } == "$path" ]] && kept=1 && break
        done
        ((kept)) || remove_file "$path"
    done < <(recorded_paths)

    {
        for path in "${created_dirs[@]}"; do printf 'dir %s\n' "$path"; done | awk '!seen[$0]++'
        for path in "${installed_files[@]}"; do printf 'file %s\n' "$path"; done
    } > "$record.dravik-new"
    chmod 644 "$record.dravik-new"
    mv -f "$record.dravik-new" "$record"

    say "installed Dravik Orrel $version (--$mode):"
    say "  VST3        $vst3_dir/$vst3_name, its presets in $vst3_presets_dir"
    say "  LV2         $lv2_dir/$lv2_name"
    say "  CLAP        $clap_dir/$clap_name"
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

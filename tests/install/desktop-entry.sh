# What the install tests share, sourced by tests/install/install-uninstall-test.sh and
# packaging/check-archive.sh: homes whose paths the menu entry must quote, the program a menu
# entry starts, and the check of an installed menu entry.

# Folder names holding what a menu entry's Exec line must quote or escape, and what a sed
# substitution would take for its own syntax (&, |, \).
unusual_homes=("with space" "rock&roll" "wah|cry" "it's" 'say "wah"' 'C:\wah $HOME `x` 100%')

# Prints the program a menu entry's Exec line starts, read as a desktop reads it: first the
# string's escapes (\s \n \t \r \\), then the first argument, in double quotes (where \" \` \$ \\
# stand for the character) or up to the first space, then %% as a single %.
desktop_entry_program()
{
    local line value="" group=""
    while IFS= read -r line; do
        if [[ $line == \[*\] ]]; then
            group=$line
        elif [[ $group == "[Desktop Entry]" && $line =~ ^Exec[[:space:]]*=[[:space:]]*(.*)$ ]]; then
            value=${BASH_REMATCH[1]}
            break
        fi
    done <"$1"

    local unescaped="" i c
    for ((i = 0; i < ${#value}; ++i)); do
        c=${value:i:1}
        if [[ $c == '\' ]]; then
            i=$((i + 1))
            c=${value:i:1}
            case $c in
                s) c=' ' ;;
                n) c=$'\n' ;;
                t) c=$'\t' ;;
                r) c=$'\r' ;;
            esac
        fi
        unescaped+=$c
    done

    local program=""
    if [[ ${unescaped:0:1} == '"' ]]; then
        for ((i = 1; i < ${#unescaped}; ++i)); do
            c=${unescaped:i:1}
            if [[ $c == '\' ]]; then
                i=$((i + 1))
                c=${unescaped:i:1}
            elif [[ $c == '"' ]]; then
                break
            fi
            program+=$c
        done
        ((i < ${#unescaped})) || return 1
    else
        program=${unescaped%%[[:space:]]*}
    fi
    printf '%s\n' "${program//%%/%}"
}

# Prints what is wrong with an installed menu entry, if anything: it must pass
# desktop-file-validate, and its Exec line must start the installed program, which tells its
# version.
#
#   menu_entry_problem ENTRY PROGRAM
menu_entry_problem()
{
    local entry="$1" installed="$2" report program
    if ! report=$(desktop-file-validate "$entry" 2>&1); then
        printf 'the menu entry does not validate: %s\n' "$report"
        return
    fi
    program=$(desktop_entry_program "$entry")
    if [[ $program != "$installed" || ! -x $program ]]; then
        printf "the menu entry's Exec line starts '%s', not the installed %s\n" "$program" "$installed"
    elif ! timeout 30 "$program" --version | grep -q '^Dravik Orrel [0-9.]* (standalone'; then
        printf 'the program the menu entry starts, %s, does not tell its version\n' "$program"
    fi
}

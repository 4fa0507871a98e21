#!/usr/bin/env bash
# Writes the standalone program's menu entry for where it was installed: the template with each
# @BINARY@ replaced by the program's full path. Any folder name must name the same program (a
# space, &, |, quotes, $, %, a backslash), so in Exec the path is one argument in double quotes,
# with ", `, $ and \ escaped by a backslash and % written %%, and in every key backslashes are then
# doubled, as the desktop entry's own string escaping reads them. The path goes in through the
# environment and awk's index(), where no character of it means anything.
#
#   write-desktop-entry.sh TEMPLATE PROGRAM > ENTRY
set -euo pipefail
template="$1"
program="$2"

if [[ $program == *[[:cntrl:]]* ]]; then
    printf 'write-desktop-entry: %s holds a control character, which a menu entry cannot name\n' "$program" >&2
    exit 1
fi

DRAVIK_PROGRAM="$program" awk '
    function backslashes_doubled(text,    out, i, c)
    {
        out = ""
        for (i = 1; i <= length(text); ++i)
        {
            c = substr(text, i, 1)
            out = out (c == "\\" ? "\\\\" : c)
        }
        return out
    }
    BEGIN {
        path = ENVIRON["DRAVIK_PROGRAM"]
        quoted = ""
        for (i = 1; i <= length(path); ++i)
        {
            c = substr(path, i, 1)
            if (c == "\"" || c == "`" || c == "$" || c == "\\")
                c = "\\" c
            else if (c == "%")
                c = "%%"
            quoted = quoted c
        }
        as_argument = backslashes_doubled("\"" quoted "\"")
        as_string = backslashes_doubled(path)
    }
    {
        value = ($0 ~ /^Exec[ \t]*=/) ? as_argument : as_string
        rest = $0
        out = ""
        while ((i = index(rest, "@BINARY@")) > 0)
        {
            out = out substr(rest, 1, i - 1) value
            rest = substr(rest, i + length("@BINARY@"))
        }
        print out rest
    }
' "$template"

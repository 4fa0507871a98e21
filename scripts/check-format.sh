#!/usr/bin/env bash
# Fails with the diff when a source file is not laid out as .clang-format says.
# The formatter is pinned to Debian's clang-format 14 (scripts/bootstrap.sh installs it):
# another version may lay out the same file differently.
#
#   scripts/check-format.sh          checks every tracked C++ source
#   scripts/check-format.sh --fix    rewrites them in place
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter not found: run scripts/bootstrap.sh" >&2; exit 1; }

mapfile -t sources < <(git ls-files '*.cpp' '*.h' | while read -r f; do [[ -f "$f" ]] && echo "$f"; done)

# No sources at all means git could not list them (an exported tree without .git, or git
# refusing a repository owned by another user): that checks nothing, so it must not pass.
if ((${#sources[@]} == 0)); then
    echo "no C++ sources found to check: is this a git work tree that git agrees to read?" >&2
    exit 1
fi

if [[ "${1:-}" == --fix ]]; then
    "$formatter" -i "${sources[@]}"
    exit 0
fi

status=0
for f in "${sources[@]}"; do
    if ! "$formatter" "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
        status=1
    fi
done

[[ $status == 0 ]] || echo "not formatted: run scripts/check-format.sh --fix" >&2
exit $status

#!/usr/bin/env bash
# The format check must not pass when it finds nothing to check: from a copy of the tree that
# git cannot list (an exported archive), it fails and says why.
set -uo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/plugin"
cp "$source_dir/scripts/check-format.sh" "$work/scripts/"
cp "$source_dir/.clang-format" "$work/"
cp "$source_dir/plugin/ParameterIds.h" "$work/plugin/"

output=$(GIT_CEILING_DIRECTORIES="$work" bash "$work/scripts/check-format.sh" 2>&1)
status=$?
if [[ $status -eq 0 ]]; then
    echo "FAIL: the format check passed a tree in which it could list no source: $output"
    exit 1
fi
if ! grep -q "no C++ sources found" <<<"$output"; then
    echo "FAIL: the format check failed (status $status) without saying it found nothing: $output"
    exit 1
fi
echo "ok: an exported tree fails the format check: $output"

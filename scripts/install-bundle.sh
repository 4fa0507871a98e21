#!/usr/bin/env bash
# Copies the built bundle into ~/.vst3, where Linux DAWs look for VST3 plug-ins, and the
# offline renderer into ~/.local/bin as dravik-render, then loads the installed bundle
# through the project's host and prints what it sees.
set -euo pipefail
build="${1:-build/release}"
bundle=$(find "$build/DravikOrrel_artefacts" -maxdepth 3 -type d -name "Dravik Orrel.vst3" | head -n1)
[[ -n "$bundle" ]] || { echo "no built bundle under $build" >&2; exit 1; }

dest="$HOME/.vst3/Dravik Orrel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$dest"
cp -R "$bundle" "$dest"
echo "Installed: $dest"

render=$(find "$build/tools" -type f -perm -u+x -name dravik_render | head -n1)
[[ -n "$render" ]] || { echo "no built renderer under $build/tools" >&2; exit 1; }
mkdir -p "$HOME/.local/bin"
install -m 755 "$render" "$HOME/.local/bin/dravik-render"
echo "Installed: $HOME/.local/bin/dravik-render"

host=$(find "$build/tools" -type f -perm -u+x \( -name dravik-host -o -name dravik_host \) | head -n1)
[[ -n "$host" ]] || { echo "no built host tool under $build/tools" >&2; exit 1; }
"$host" "$dest"

# shellcheck shell=bash disable=SC2034  # the variables are the sourcing script's
# What the package checks (check-packages.sh, check-clean-system.sh) take and share, sourced first:
#   SCRIPT [BUILD_DIR] [DIST_DIR] [ARCH]     (ARCH: amd64, or arm64)
# Sets build, dist and arch from them; root, the repository, which becomes the working folder;
# cache, ~/.cache/dravik-orrel (or DRAVIK_CACHE); and for the architecture cpu, its name in the
# VST3 bundle's folder and the archive, and make_target, what makes its packages.
build="${1:-build/release}"
dist="${2:-dist}"
arch="${3:-amd64}"
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
root=$(pwd)
cache="${DRAVIK_CACHE:-$HOME/.cache/dravik-orrel}"

case "$arch" in
    amd64) cpu=x86_64 make_target=package ;;
    arm64) cpu=aarch64 make_target=package-arm64 ;;
    *)
        printf '%s: no packages are made for the architecture %s (amd64 or arm64)\n' "$(basename "$0" .sh)" "$arch" >&2
        exit 1
        ;;
esac

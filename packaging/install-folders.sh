# shellcheck shell=bash
# The folders an install makes, so that its uninstall removes those and no others: sourced by
# install.sh (beside it in the portable archive) and by scripts/install-bundle.sh (make install).
# Each defines folder_made, which records one folder before it is made.

# The folders missing on the way to a folder, outermost first, into the array missing.
find_missing()
{
    local dir="$1"
    missing=()
    while [[ ! -d $dir ]]; do
        missing=("$dir" "${missing[@]}")
        dir=$(dirname "$dir")
    done
}

# Creates a folder and the parents it lacks, recording each one it makes.
make_dir()
{
    local dir
    find_missing "$1"
    for dir in "${missing[@]}"; do
        folder_made "$dir"
        mkdir -m 755 "$dir"
    done
}

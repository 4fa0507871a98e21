#!/usr/bin/env bash
# Writes Dravik Orrel's release into dist/ from the Release build: the Debian packages
# dravik-orrel-vst3, -lv2, -clap, -standalone, -cli and the dravik-orrel metapackage, and the portable
# archive dravik-orrel-VERSION-linux-x86_64.tar.gz with its install.sh. From the arm64 build
# (build/arm64) the same packages for arm64 and dravik-orrel-VERSION-linux-aarch64.tar.gz, beside
# the x86-64 ones: the architecture is the one the build's binaries are for, and a given ARCH
# that is not stops the packaging.
#
#   packaging/build-packages.sh [BUILD_DIR] [DIST_DIR] [ARCH]   (make package, make package-arm64)
#
# The packages are put together with dpkg's own tools, as Debian's helpers do: each package's tree
# is staged with standard permissions whatever the umask, binaries stripped, and then
# dpkg-shlibdeps computes the libraries it links, dpkg-gencontrol writes the control file from
# packaging/debian/control and the changelog, and dpkg-deb builds it owned by root.
# A tree with uncommitted changes still packages, with "+dirty" on its version.
set -euo pipefail

build="${1:-build/release}"
dist="${2:-dist}"
wanted_arch="${3:-}"
cd "$(dirname "$0")/.."
build=$(realpath "$build")
mkdir -p "$dist"
dist=$(realpath "$dist")

# One clear line naming the Debian package that brings a missing tool.
need()
{
    command -v "$1" >/dev/null \
        || { echo "make package: $1 is missing: install the Debian package $2 (scripts/bootstrap.sh installs it)" >&2; exit 1; }
}
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need dpkg-gencontrol dpkg-dev
need dpkg-parsechangelog dpkg-dev
need rsvg-convert librsvg2-bin
need readelf binutils

log() { printf '[package] %s\n' "$*" >&2; }
fail() { printf 'make package: %s\n' "$*" >&2; exit 1; }

#==============================================================================
# The architecture: the one the renderer is built for. The Debian architecture names the
# packages, the machine name the archive and the VST3 bundle's folder; strip is the binutils of
# that machine, and dpkg-shlibdeps reads that architecture's libraries (DEB_HOST_ARCH).
render="$build/tools/dravik_render_artefacts/Release/dravik_render"
[[ -f $render ]] || fail "no $render: build the Release first (make package does)"
machine=$(readelf -hW "$render" | sed -n 's/^ *Machine: *//p')
case "$machine" in
    "Advanced Micro Devices X86-64") arch=amd64 cpu=x86_64 strip=strip binutils=binutils ;;
    AArch64) arch=arm64 cpu=aarch64 strip=aarch64-linux-gnu-strip binutils=binutils-aarch64-linux-gnu ;;
    *) fail "$render is built for $machine, which is packaged for no architecture" ;;
esac
[[ -z $wanted_arch || $wanted_arch == "$arch" ]] || fail "asked for $wanted_arch packages, but $build is built for $arch ($machine)"
need "$strip" "$binutils"
export DEB_HOST_ARCH="$arch"

#==============================================================================
# The version: the project's, with the Debian revision of packaging/debian/changelog.
upstream=$(sed -n 's/^project *(DravikOrrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $upstream ]] || fail "no project version in CMakeLists.txt"
changelog_version=$(dpkg-parsechangelog -l packaging/debian/changelog -SVersion)
[[ ${changelog_version%-*} == "$upstream" ]] \
    || fail "CMakeLists.txt says $upstream but packaging/debian/changelog's latest entry is $changelog_version: add an entry for $upstream"
grep -q "<release version=\"$upstream\"" packaging/org.kovrin.DravikOrrel.metainfo.xml \
    || fail "packaging/org.kovrin.DravikOrrel.metainfo.xml lists no release $upstream: add it"

dirty=""
if git rev-parse --git-dir >/dev/null 2>&1 && [[ -n $(git status --porcelain 2>/dev/null) ]]; then
    dirty="+dirty"
    log "the tree has uncommitted changes: the version is marked $dirty"
fi
version="$changelog_version$dirty"
archive_version="$upstream$dirty"

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -l packaging/debian/changelog -STimestamp)
fi
export SOURCE_DATE_EPOCH

#==============================================================================
# What the build made.
artefacts="$build/DravikOrrel_artefacts/Release"
vst3="$artefacts/VST3/Dravik Orrel.vst3"
lv2="$build/lv2/bundles/Dravik Orrel.lv2"
clap="$build/clap/Dravik Orrel.clap"
vst3_presets="$artefacts/VST3/presets/Kovrin/Dravik Orrel"
standalone="$artefacts/Standalone/Dravik Orrel"
for built in "$vst3" "$lv2" "$clap" "$vst3_presets" "$standalone" "$render"; do
    [[ -e $built ]] || fail "no $built: build the Release first (make package does)"
done

juce_dir=$(sed -n 's/^JUCE_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")
[[ -f $juce_dir/debian/changelog ]] || fail "the JUCE tree of $build ($juce_dir) has no Debian changelog"
juce_version=$(dpkg-parsechangelog -l "$juce_dir/debian/changelog" -SVersion)

#==============================================================================
stage="$build/packaging"
rm -rf "$stage"
mkdir -p "$stage/src/debian" "$dist"
src="$stage/src"
cp packaging/debian/control "$src/debian/control"
if [[ -n $dirty ]]; then
    {
        printf 'dravik-orrel (%s) %s; urgency=medium\n\n' "$version" "$(dpkg-parsechangelog -l packaging/debian/changelog -SDistribution)"
        printf '  * Built from a working tree with uncommitted changes.\n\n'
        printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l packaging/debian/changelog -SMaintainer)" \
            "$(date -u -R -d "@$SOURCE_DATE_EPOCH")"
        cat packaging/debian/changelog
    } > "$src/debian/changelog"
else
    cp packaging/debian/changelog "$src/debian/changelog"
fi

packages=(dravik-orrel-vst3 dravik-orrel-lv2 dravik-orrel-clap dravik-orrel-standalone dravik-orrel-cli dravik-orrel)
# Each package's tree is debian/PACKAGE of the scratch source, where dpkg's tools expect it.
tree() { printf '%s/debian/%s' "$src" "$1"; }

# The parts each package contains, for its copyright file (packaging/copyright/).
declare -A parts=(
    [dravik-orrel-vst3]="product juce harfbuzz sheenbidi vst3-sdk"
    [dravik-orrel-lv2]="product juce harfbuzz sheenbidi lv2-headers"
    [dravik-orrel-clap]="product juce harfbuzz sheenbidi clap-headers"
    [dravik-orrel-standalone]="product juce harfbuzz sheenbidi"
    [dravik-orrel-cli]="product juce harfbuzz sheenbidi vst3-sdk lv2-sdk lv2-host"
    [dravik-orrel]="product"
)
declare -A licences=(
    [product]="license-agpl" [juce]="license-agpl3" [harfbuzz]="license-mit-old" [sheenbidi]="license-apache"
    [vst3-sdk]="license-gpl3 license-bsd3 license-public-domain" [lv2-sdk]="license-isc" [lv2-headers]="license-isc" [lv2-host]="license-isc" [clap-headers]="license-expat"
)

copyright_for()
{
    local part licence needed=()
    cat packaging/copyright/00-header
    for part in ${parts[$1]}; do
        cat "packaging/copyright/$part"
        needed+=(${licences[$part]})
    done
    for licence in $(printf '%s\n' "${needed[@]}" | awk '!seen[$0]++'); do
        cat "packaging/copyright/$licence"
    done
}

# Copies a file into a package's tree with the given mode, creating its folders.
put() { install -D -m "$3" "$1" "$2"; }

# Debian's helpers strip like this: no symbol table, no compiler notes.
strip_binary() { "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$1"; }

copy_bundle()
{
    mkdir -p "$(dirname "$2")"
    cp -R "$1" "$2"
    find "$2" -type f -name '*.so' -print0 | while IFS= read -r -d '' so; do strip_binary "$so"; done
}

#==============================================================================
log "staging $version"
copy_bundle "$vst3" "$(tree dravik-orrel-vst3)/usr/lib/vst3/Dravik Orrel.vst3"
# The factory presets where VST3 hosts on Linux look for a vendor's presets for everyone.
mkdir -p "$(tree dravik-orrel-vst3)/usr/share/vst3/presets/Kovrin"
cp -R "$vst3_presets" "$(tree dravik-orrel-vst3)/usr/share/vst3/presets/Kovrin/"
copy_bundle "$lv2" "$(tree dravik-orrel-lv2)/usr/lib/lv2/Dravik Orrel.lv2"
# The CLAP is one file, where CLAP hosts search the system's plug-ins.
put "$clap" "$(tree dravik-orrel-clap)/usr/lib/clap/Dravik Orrel.clap" 644
strip_binary "$(tree dravik-orrel-clap)/usr/lib/clap/Dravik Orrel.clap"

standalone_tree=$(tree dravik-orrel-standalone)
put "$standalone" "$standalone_tree/usr/bin/dravik-orrel" 755
strip_binary "$standalone_tree/usr/bin/dravik-orrel"
sed 's|@BINARY@|dravik-orrel|' packaging/dravik-orrel.desktop > "$stage/dravik-orrel.desktop"
put "$stage/dravik-orrel.desktop" "$standalone_tree/usr/share/applications/dravik-orrel.desktop" 644
put packaging/org.kovrin.DravikOrrel.metainfo.xml "$standalone_tree/usr/share/metainfo/org.kovrin.DravikOrrel.metainfo.xml" 644
put packaging/dravik-orrel.svg "$standalone_tree/usr/share/icons/hicolor/scalable/apps/dravik-orrel.svg" 644
for size in 16 22 24 32 48 64 128 256; do
    icon="$standalone_tree/usr/share/icons/hicolor/${size}x${size}/apps/dravik-orrel.png"
    mkdir -p "$(dirname "$icon")"
    rsvg-convert -w "$size" -h "$size" packaging/dravik-orrel.svg -o "$icon"
done

cli_tree=$(tree dravik-orrel-cli)
put "$render" "$cli_tree/usr/bin/dravik-render" 755
strip_binary "$cli_tree/usr/bin/dravik-render"

man_page()
{
    mkdir -p "$2/usr/share/man/man1"
    sed "s/\"Dravik Orrel [0-9.]*\"/\"Dravik Orrel $upstream\"/" "packaging/man/$1" | gzip -9n > "$2/usr/share/man/man1/$1.gz"
}
man_page dravik-orrel.1 "$standalone_tree"
man_page dravik-render.1 "$cli_tree"

for package in "${packages[@]}"; do
    # lintian's overrides: only real false positives, each with its reason
    put packaging/lintian-overrides "$(tree "$package")/usr/share/lintian/overrides/$package" 644
    doc="$(tree "$package")/usr/share/doc/$package"
    mkdir -p "$doc"
    copyright_for "$package" > "$doc/copyright"
    gzip -9n < "$src/debian/changelog" > "$doc/changelog.Debian.gz"
done

#==============================================================================
# Standard permissions and times whatever the umask and the build: folders 755, programs 755,
# everything else (the plug-ins' shared objects too, as Debian ships them) 644.
for package in "${packages[@]}"; do
    dir=$(tree "$package")
    find "$dir" -type d -exec chmod 755 {} +
    find "$dir" -type f -exec chmod 644 {} +
    [[ -d $dir/usr/bin ]] && chmod 755 "$dir"/usr/bin/*
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
done

# The libraries JUCE opens by name at run time, which dpkg-shlibdeps cannot see: the X11 ones
# for any window, JACK for the standalone's JACK device (ALSA is linked).
x11_depends="libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2"
jack_recommends="libjack-jackd2-0 | libjack0"

rm -f "$dist"/dravik-orrel*_"$arch".deb "$dist"/dravik-orrel-*-linux-"$cpu".tar.gz
for package in "${packages[@]}"; do
    dir=$(tree "$package")
    substvars="debian/$package.substvars"
    mkdir -p "$dir/DEBIAN"
    (
        cd "$src"
        : > "$substvars"
        mapfile -t objects < <(find "$dir/usr" -type f \( -name '*.so' -o -name '*.clap' -o -path '*/usr/bin/*' \) | sort)
        if ((${#objects[@]})); then
            dpkg-shlibdeps -T"$substvars" "${objects[@]}"
        fi
        dpkg-gencontrol -p"$package" -P"$dir" -T"$substvars" -V"misc:Depends=" \
            -V"x11:Depends=$x11_depends" -V"jack:Recommends=$jack_recommends" \
            -V"juce:Built-Using=juce (= $juce_version)"
    )
    chmod 644 "$dir/DEBIAN/control"
    (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort \
        | xargs -r -d '\n' md5sum > DEBIAN/md5sums)
    chmod 644 "$dir/DEBIAN/md5sums"
    chmod 755 "$dir/DEBIAN"
    dpkg-deb --root-owner-group -Zxz --build "$dir" "$dist/${package}_${version}_$arch.deb" >/dev/null
    log "wrote $dist/${package}_${version}_$arch.deb"
done

#==============================================================================
# The portable archive: the same files, laid out for install.sh.
name="dravik-orrel-$archive_version-linux-$cpu"
portable="$stage/archive/$name"
mkdir -p "$portable/files/vst3" "$portable/files/vst3-presets" "$portable/files/lv2" "$portable/files/clap" "$portable/files/bin" \
    "$portable/files/share"
cp -R "$(tree dravik-orrel-vst3)/usr/lib/vst3/Dravik Orrel.vst3" "$portable/files/vst3/"
cp "$(tree dravik-orrel-vst3)/usr/share/vst3/presets/Kovrin/Dravik Orrel"/*.vstpreset "$portable/files/vst3-presets/"
cp -R "$(tree dravik-orrel-lv2)/usr/lib/lv2/Dravik Orrel.lv2" "$portable/files/lv2/"
cp "$(tree dravik-orrel-clap)/usr/lib/clap/Dravik Orrel.clap" "$portable/files/clap/"
cp "$standalone_tree/usr/bin/dravik-orrel" "$cli_tree/usr/bin/dravik-render" "$portable/files/bin/"
cp -R "$standalone_tree/usr/share/icons" "$standalone_tree/usr/share/metainfo" "$portable/files/share/"
mkdir -p "$portable/files/share/applications" "$portable/files/share/man/man1"
cp packaging/dravik-orrel.desktop "$portable/files/share/applications/"
cp "$standalone_tree"/usr/share/man/man1/*.gz "$cli_tree"/usr/share/man/man1/*.gz "$portable/files/share/man/man1/"
cp packaging/install.sh "$portable/install.sh"
cp packaging/write-desktop-entry.sh packaging/install-folders.sh "$portable/"
cp LICENSE "$portable/LICENSE"
cp "$cli_tree/usr/share/doc/dravik-orrel-cli/copyright" "$portable/COPYRIGHT"
printf '%s\n' "$archive_version" > "$portable/VERSION"
find "$portable" -type d -exec chmod 755 {} +
find "$portable" -type f -exec chmod 644 {} +
chmod 755 "$portable/install.sh" "$portable"/files/bin/*
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$stage/archive" -cf - "$name" | gzip -9n > "$dist/$name.tar.gz"
log "wrote $dist/$name.tar.gz"

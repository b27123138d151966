#!/usr/bin/env bash
# Makes the release of the commit checked out, in dist/:
#   kormix-install_VERSION_amd64.deb                 the Debian package (CPack)
#   kormix-install-VERSION-linux-x86_64.tar.gz       both programs linked statically, for any Linux
#   kormix-install-VERSION-windows-x86_64.zip        both .exe files, where MinGW-w64 is installed
#   kormix-install-VERSION-web.zip                   the browser edition, where its preset builds
#   SHA256SUMS
# Two runs on the same commit give the same bytes, wherever the clone is and whenever it runs:
# every time inside comes from the commit, paths are written relative to the clone, and archive
# members are sorted, with fixed owners and modes.
#   tools/release/make-release.sh [deb] [linux] [windows] [web]    (all of them by default)
# Needs what the build needs, and gzip, tar, zip, groff; dpkg-shlibdeps (dpkg-dev) for the .deb.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
me=${0##*/}

parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(deb linux windows web)
wants() {
    local part
    for part in "${parts[@]}"; do [ "$part" = "$1" ] && return 0; done
    return 1
}

version=$(sed -n 's/^project(kormix_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "$me: the clone has changes that are not committed; the release is of $(git rev-parse --short HEAD) as it stands here"
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022
# No path of this clone in what is compiled.
flags="-ffile-prefix-map=$root=."
build=$root/build/release
dist=$root/dist
rm -rf "$dist" "$build/stage"
mkdir -p "$dist" "$build/stage"

configure() {  # folder, then cmake arguments
    local folder=$1
    shift
    cmake -S "$root" -B "$build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORMIX_BUILD_TESTS=OFF -DKORMIX_WERROR=ON -DCMAKE_CXX_FLAGS="$flags" "$@" >/dev/null
    cmake --build "$build/$folder" >/dev/null
}

# Every file of a staged tree at the commit's time, with modes that do not depend on the umask.
normalise() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod u=rwX,go=rX {} +
}

zip_tree() {  # folder holding the tree, tree, archive
    normalise "$1/$2"
    rm -f "$3"
    (cd "$1" && find "$2" -print | sort | zip -q -X -D -@ "$3")
}

made=()

if wants deb; then
    configure deb
    (cd "$build/deb" && cpack -G DEB >/dev/null)
    cp "$build/deb/packages/kormix-install_${version}_amd64.deb" "$dist/"
    made+=("kormix-install_${version}_amd64.deb")
fi

if wants linux || wants windows; then
    # Static: the programs run on any x86-64 Linux, with nothing set in the environment.
    configure static -DKORMIX_STATIC=ON
fi

if wants linux; then
    name=kormix-install-$version-linux-x86_64
    stage=$build/stage/$name
    cmake --install "$build/static" --prefix "$stage" --strip >/dev/null
    cp README.md LICENSE CHANGELOG.md "$stage/"
    normalise "$stage"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -C "$build/stage" -cf - "$name" | gzip -9n >"$dist/$name.tar.gz"
    made+=("$name.tar.gz")
fi

if wants windows; then
    if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
        configure windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
            -DKORMIX_HEADER_ONLY_PREFIX="$build/header-only"
        name=kormix-install-$version-windows-x86_64
        stage=$build/stage/$name
        mkdir -p "$stage"
        for exe in kormix-install.exe tools/sim/kormix-install-sim.exe; do
            x86_64-w64-mingw32-strip -o "$stage/$(basename "$exe")" "$build/windows/$exe"
        done
        "$build/static/make-sample-driver" "$stage/TARNWICK.COM" >/dev/null
        # Text for Notepad of any age: plain ASCII, CR LF line ends.
        sed "s/@VERSION@/$version/g; s/\$/\r/" tools/release/windows-README.txt >"$stage/README.txt"
        sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
        for page in man/*.1; do
            base=$(basename "$page" .1)
            # The sample maker is not in this archive; its sample driver is.
            [ "$base" = kormix-make-sample ] && continue
            groff -man -Tascii -P-c -P-b -P-u "$page" | sed 's/$/\r/' >"$stage/$base.txt"
        done
        if LC_ALL=C grep -l '[^[:print:][:space:]]' "$stage"/*.txt; then
            echo "$me: the files above are not plain ASCII text" >&2
            exit 1
        fi
        zip_tree "$build/stage" "$name" "$dist/$name.zip"
        made+=("$name.zip")
    else
        echo "$me: no MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), so no Windows archive"
    fi
fi

if wants web; then
    if cmake --list-presets 2>/dev/null | grep -q '"web"'; then
        if ! { cmake --preset web >/dev/null && cmake --build --preset web >/dev/null; }; then
            echo "$me: the web preset did not build, so no browser edition" >&2
            rm -rf build/web/site
        fi
    fi
    if [ -d build/web/site ]; then
        name=kormix-install-$version-web
        rm -rf "$build/stage/$name"
        cp -r build/web/site "$build/stage/$name"
        zip_tree "$build/stage" "$name" "$dist/$name.zip"
        made+=("$name.zip")
    else
        echo "$me: no browser edition (build/web/site) to pack"
    fi
fi

if [ ${#made[@]} -eq 0 ]; then
    echo "$me: nothing was made" >&2
    exit 1
fi
(cd "$dist" && sha256sum -- "${made[@]}" >SHA256SUMS)
echo "$me: release $version of $(git rev-parse --short HEAD) in dist/:"
(cd "$dist" && cat SHA256SUMS)

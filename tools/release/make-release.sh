#!/usr/bin/env bash
# Makes the release of the commit checked out, in dist/:
#   kormix-install_VERSION_amd64.deb                 the Debian package (CPack), built with the flags
#                                                    dpkg-buildflags gives, linked dynamically
#   kormix-install-VERSION-linux-x86_64.tar.gz       the three programs linked whole (-static-pie),
#                                                    for any x86-64 Linux
#   kormix-install-VERSION-windows-x86_64.zip        both .exe files, where MinGW-w64 is installed
#   kormix-install-VERSION-web.zip                   the browser edition, where its preset builds
#   SHA256SUMS
# Two runs on the same commit give the same bytes, wherever the clone is and whenever it runs:
# every time inside comes from the commit, paths are written relative to the clone, and archive
# members are sorted, with fixed owners and modes. The clone's path may hold spaces or any other
# character. The new set is made in build/release/dist, checked, and only then replaces dist/.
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
build=$root/build/release
dist=$root/dist
# The set is made here, and replaces dist/ only once it is whole and its checksums hold.
next=$build/dist
rm -rf "$next" "$build/stage"
mkdir -p "$next" "$build/stage"

configure() {  # folder, then cmake arguments
    local folder=$1
    shift
    # KORMIX_RELATIVE_PATHS: no path of this clone in what is compiled, however it is spelt.
    cmake -S "$root" -B "$build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORMIX_BUILD_TESTS=OFF -DKORMIX_WERROR=ON -DKORMIX_RELATIVE_PATHS=ON "$@" >/dev/null
    cmake --build "$build/$folder" >/dev/null
}

# Every file of a staged tree at the commit's time, with modes that do not depend on the umask:
# the programs 0755, every other file 0644.
normalise() {
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod 0644 {} +
    find "$1" -type f \( -path '*/bin/*' -o -name '*.exe' \) -exec chmod 0755 {} +
}

zip_tree() {  # folder holding the tree, tree, archive
    normalise "$1/$2"
    rm -f "$3"
    (cd "$1" && find "$2" -print | sort | zip -q -X -D -@ "$3")
}

made=()

if wants deb; then
    # As a Debian package is built: dpkg-buildflags' flags (the build's own hardening is added to
    # them), no build type of CMake's own, every program linked against the shared libraries, and
    # the zsh completions where Debian's zsh looks. The path map is the build's (see configure).
    deb_flags() {
        DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath" \
            dpkg-buildflags --get "$1"
    }
    configure deb -DCMAKE_BUILD_TYPE=None -DKORMIX_DYNAMIC=ON \
        -DCMAKE_CXX_FLAGS="$(deb_flags CPPFLAGS) $(deb_flags CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(deb_flags LDFLAGS)" \
        -DKORMIX_ZSH_COMPLETION_DIR=share/zsh/vendor-completions
    (cd "$build/deb" && cpack -G DEB >/dev/null)
    cp "$build/deb/packages/kormix-install_${version}_amd64.deb" "$next/"
    made+=("kormix-install_${version}_amd64.deb")
fi

if wants linux || wants windows; then
    # Static and position-independent: the programs run on any x86-64 Linux, at an address of the
    # system's choosing, with nothing set in the environment.
    configure static -DKORMIX_STATIC=ON
fi

if wants linux; then
    name=kormix-install-$version-linux-x86_64
    stage=$build/stage/$name
    cmake --install "$build/static" --prefix "$stage" --strip >/dev/null
    # One README, at the top where it is read first.
    rm "$stage/share/doc/kormix-install/README.md"
    cp README.md LICENSE CHANGELOG.md "$stage/"
    normalise "$stage"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -C "$build/stage" -cf - "$name" | gzip -9n >"$next/$name.tar.gz"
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
            # The page as a Windows user reads it: cmd and PowerShell, NUL, the statuses a
            # Windows console program gives, the files of this archive.
            awk -v page="$base" -v dir=tools/release/windows -f tools/release/windows-manual.awk \
                "$page" >"$build/stage/$base.1"
            # Its examples whole within 80 columns, as for the Linux pages.
            tools/release/check-manual.sh "$build/stage/$base.1"
            groff -man -Tascii -P-c -P-b -P-u "$build/stage/$base.1" | sed 's/$/\r/' \
                >"$stage/$base.txt"
            rm "$build/stage/$base.1"
        done
        # Nothing of Linux's left in the Windows manuals.
        if grep -nE '/dev/null|printf|stty|SIGHUP|SIGINT|SIGTERM|\bjq\b|; do |\$f\b|share/|bin/' \
            "$stage"/kormix-install*.txt; then
            echo "$me: the lines above of the Windows manuals speak of Linux" >&2
            exit 1
        fi
        if LC_ALL=C grep -l '[^[:print:][:space:]]' "$stage"/*.txt; then
            echo "$me: the files above are not plain ASCII text" >&2
            exit 1
        fi
        zip_tree "$build/stage" "$name" "$next/$name.zip"
        made+=("$name.zip")
    else
        echo "$me: no MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix), so no Windows archive"
    fi
fi

if wants web; then
    if cmake --list-presets 2>/dev/null | grep '"web"' >/dev/null; then  # whole: pipefail
        if ! { cmake --preset web >/dev/null && cmake --build --preset web >/dev/null; }; then
            echo "$me: the web preset did not build, so no browser edition" >&2
            rm -rf build/web/site
        fi
    fi
    if [ -d build/web/site ]; then
        name=kormix-install-$version-web
        rm -rf "$build/stage/$name"
        cp -r build/web/site "$build/stage/$name"
        zip_tree "$build/stage" "$name" "$next/$name.zip"
        made+=("$name.zip")
    else
        echo "$me: no browser edition (build/web/site) to pack"
    fi
fi

if [ ${#made[@]} -eq 0 ]; then
    echo "$me: nothing was made" >&2
    exit 1
fi
(cd "$next" && sha256sum -- "${made[@]}" >SHA256SUMS)
# Whole and sound before it replaces the old set: every archive there, listed, and readable.
(
    cd "$next"
    sha256sum --quiet --strict -c SHA256SUMS
    [ "$(find . -mindepth 1 | wc -l)" -eq $((${#made[@]} + 1)) ]
    for archive in "${made[@]}"; do
        case "$archive" in
            *.deb) dpkg-deb --info "$archive" >/dev/null ;;
            *.tar.gz) tar -tzf "$archive" >/dev/null ;;
            *.zip) unzip -tq "$archive" >/dev/null ;;
        esac
    done
) || {
    echo "$me: the new set in $next does not check out; dist/ is left as it was" >&2
    exit 1
}
rm -rf "$dist.old"
[ ! -e "$dist" ] || mv "$dist" "$dist.old"
mv "$next" "$dist"
rm -rf "$dist.old"
echo "$me: release $version of $(git rev-parse --short HEAD) in dist/:"
(cd "$dist" && cat SHA256SUMS)

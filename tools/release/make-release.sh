#!/usr/bin/env bash
# Makes the release of the commit checked out, in dist/:
#   kormix-install_VERSION_amd64.deb                 the Debian package (CPack), built with the flags
#                                                    dpkg-buildflags gives, linked dynamically
#   kormix-install-VERSION-linux-x86_64.tar.gz       the three programs linked whole (-static-pie),
#                                                    for any x86-64 Linux
#   kormix-install-VERSION-windows-x86_64.zip        both .exe files and a sample driver, for Windows
#   kormix-install-VERSION-web.zip                   the browser edition
#   SHA256SUMS
# Every archive holds its README, the licence, and the notices of what its programs hold from
# other projects, found from their links and each with its licence (tools/release/notices.sh).
# Two runs on the same commit give the same bytes, wherever the clone is and whenever it runs:
# every time inside comes from the commit (the manual pages are dated from it too), paths are
# written relative to the clone, and archive members are sorted, with fixed owners and modes. The
# clone's path may hold spaces or any other character. The new set is made in build/release/dist,
# checked, and only then replaces dist/.
#   tools/release/make-release.sh [deb] [linux] [windows] [web]
# With no part named the whole set is made, and a part that cannot be made stops the release
# before anything is built, naming the tools it lacks and the packages that bring them; with
# parts named, only those are made (and checked the same way).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
me=${0##*/}

all_parts=(deb linux windows web)
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=("${all_parts[@]}")
# Each part once, in the set's order.
asked=("${parts[@]}")
parts=()
for part in "${all_parts[@]}"; do
    case " ${asked[*]} " in *" $part "*) parts+=("$part") ;; esac
done
for part in "${asked[@]}"; do
    case " ${all_parts[*]} " in
    *" $part "*) ;;
    *)
        echo "$me: no part '$part'; the parts are: ${all_parts[*]}" >&2
        exit 2
        ;;
    esac
done
wants() {
    local part
    for part in "${parts[@]}"; do [ "$part" = "$1" ] && return 0; done
    return 1
}

# What each part needs, as a command (or a file) and the Debian package that brings it; every
# part's lacks are told together, before anything is built.
missing=()
need() {  # part, command or /path, Debian package
    if [[ $2 == /* ]]; then
        [ -e "$2" ] && return 0
    else
        command -v "$2" >/dev/null 2>&1 && return 0
    fi
    missing+=("$1|$2|$3")
}
need all git git
need all cmake cmake
need all ninja ninja-build
need all g++ g++
need all sha256sum coreutils
need all realpath coreutils
need all dpkg-query dpkg
need all /usr/share/cmake/CLI11/CLI11Config.cmake libcli11-dev
need all /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake nlohmann-json3-dev
if wants deb; then
    need deb dpkg-buildflags dpkg-dev
    need deb dpkg-shlibdeps dpkg-dev
    need deb dpkg-deb dpkg
    need deb gzip gzip
fi
if wants linux || wants windows; then
    # The static programs (and the Windows archive's sample driver, which one of them writes).
    wants linux && static_part=linux || static_part=windows
    for library in libc.a libstdc++.a; do
        file=$(g++ -print-file-name=$library 2>/dev/null || true)
        [[ $file == /* ]] || file=/$library
        [ "$library" = libc.a ] && package=libc6-dev || package=g++
        need $static_part "$file" $package
    done
fi
if wants linux; then
    need linux tar tar
    need linux gzip gzip
fi
if wants windows; then
    need windows x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need windows x86_64-w64-mingw32-strip binutils-mingw-w64-x86-64
    need windows groff groff-base
    need windows zip zip
    need windows unzip unzip
fi
if wants web; then
    need web em++ emscripten
    need web node nodejs
    # Debian's em++ runs acorn from Debian's node modules.
    need web /usr/share/nodejs/acorn node-acorn
    need web zip zip
    need web unzip unzip
fi
if [ ${#missing[@]} -gt 0 ]; then
    packages=()
    for lack in "${missing[@]}"; do
        IFS='|' read -r part what package <<<"$lack"
        echo "$me: the $part part needs $what, which is not installed (Debian: $package)" >&2
        case " ${packages[*]} " in *" $package "*) ;; *) packages+=("$package") ;; esac
    done
    echo "$me: to install what is missing: apt-get install ${packages[*]}" >&2
    if [ $# -eq 0 ]; then
        ready=()
        for part in "${all_parts[@]}"; do
            case " ${missing[*]} " in *" $part|"* | *" all|"*) ;; *) ready+=("$part") ;; esac
        done
        alone=
        [ ${#ready[@]} -eq 0 ] ||
            alone="; to make the parts whose tools are here alone, name them: $me ${ready[*]}"
        echo "$me: the release set would not be whole, so nothing was made$alone" >&2
    fi
    exit 1
fi

version=$(sed -n 's/^project(kormix_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "$me: the clone has changes that are not committed; the release is of $(git rev-parse --short HEAD) as it stands here"
fi
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# The commit's day, as the manual pages are dated.
release_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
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
    # KORMIX_RELATIVE_PATHS: no path of this clone in what is compiled, however it is spelt. Each
    # link writes down what it took in and each compile keeps its dependency file, for the
    # notices.
    local log=$build/$folder.log
    if ! { cmake -S "$root" -B "$build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKORMIX_BUILD_TESTS=OFF -DKORMIX_WERROR=ON -DKORMIX_RELATIVE_PATHS=ON \
        "-DCMAKE_CXX_LINKER_LAUNCHER=$root/tools/release/trace-link.sh;$build/$folder/link-inputs" \
        "-DCMAKE_CXX_COMPILER_LAUNCHER=$root/tools/release/trace-compile.sh;$build/$folder/compile-deps" \
        "$@" && cmake --build "$build/$folder"; } >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "$me: the $folder build failed; its whole output is in $log" >&2
        exit 1
    fi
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

# The notices of a build's programs, in FILE: its own check (that every project found in them is
# named) runs on what was written.
notices() {  # folder, title, file, program...
    local folder=$1 title=$2 file=$3
    shift 3
    tools/release/notices.sh text "$build/$folder" "$title" "$@" >"$file"
    tools/release/notices.sh check "$build/$folder" "$file" "$@"
}

# A manual page dated as the release is.
dated_page() {  # page
    sed "1s/^\(\.TH [^ ]* [0-9] \)\"[^\"]*\"/\1\"$release_date\"/" "$1"
}

made=()

if wants deb; then
    # As a Debian package is built: dpkg-buildflags' flags (the build's own hardening is added to
    # them), no build type of CMake's own, every program linked against the shared libraries, and
    # the zsh completions where Debian's zsh looks. The path map is the build's (see configure);
    # the copyright file names what the programs hold from other projects (KORMIX_NOTICES).
    deb_flags() {
        DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath" \
            dpkg-buildflags --get "$1"
    }
    configure deb -DCMAKE_BUILD_TYPE=None -DKORMIX_DYNAMIC=ON -DKORMIX_NOTICES=ON \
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
    # Its own README at the top, where it is read first; the licence and the notices where an
    # install under a prefix keeps them. The Debian copyright file names only what a package's
    # programs hold, which are linked otherwise.
    doc=$stage/share/doc/kormix-install
    rm "$doc/README.md" "$doc/copyright"
    sed "s/@VERSION@/$version/g" tools/release/README-linux.md >"$stage/README.md"
    cp LICENSE CHANGELOG.md "$stage/"
    cp LICENSE "$doc/LICENSE"
    notices static "kormix-install $version for Linux (x86-64)" "$doc/THIRD-PARTY-NOTICES.txt" \
        kormix-install kormix-install-sim kormix-make-sample
    normalise "$stage"
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -C "$build/stage" -cf - "$name" | gzip -9n >"$next/$name.tar.gz"
    made+=("$name.tar.gz")
fi

if wants windows; then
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
    notices windows "kormix-install $version for Windows (x86-64)" "$build/stage/windows-notices" \
        kormix-install.exe kormix-install-sim.exe
    # Other projects' files name people as they spell themselves: UTF-8, marked so for Notepad.
    { printf '\357\273\277' && sed 's/$/\r/' "$build/stage/windows-notices"; } \
        >"$stage/THIRD-PARTY-NOTICES.txt"
    rm "$build/stage/windows-notices"
    for page in man/*.1; do
        base=$(basename "$page" .1)
        # The sample maker is not in this archive; its sample driver is.
        [ "$base" = kormix-make-sample ] && continue
        # The page as a Windows user reads it: cmd and PowerShell, NUL, the statuses a
        # Windows console program gives, the files of this archive.
        dated_page "$page" >"$build/stage/$base.linux.1"
        awk -v page="$base" -v dir=tools/release/windows -f tools/release/windows-manual.awk \
            "$build/stage/$base.linux.1" >"$build/stage/$base.1"
        # Its examples whole within 80 columns, as for the Linux pages.
        tools/release/check-manual.sh --dated "$release_date" "$build/stage/$base.1"
        groff -man -Tascii -P-c -P-b -P-u "$build/stage/$base.1" | sed 's/$/\r/' \
            >"$stage/$base.txt"
        rm "$build/stage/$base.1" "$build/stage/$base.linux.1"
    done
    # Nothing of Linux's left in the Windows manuals.
    if grep -nE '/dev/null|printf|stty|SIGHUP|SIGINT|SIGTERM|\bjq\b|; do |\$f\b|share/|bin/' \
        "$stage"/kormix-install*.txt; then
        echo "$me: the lines above of the Windows manuals speak of Linux" >&2
        exit 1
    fi
    if LC_ALL=C grep -l '[^[:print:][:space:]]' "$stage"/README.txt "$stage"/LICENSE.txt \
        "$stage"/kormix-install*.txt; then
        echo "$me: the files above are not plain ASCII text" >&2
        exit 1
    fi
    zip_tree "$build/stage" "$name" "$next/$name.zip"
    made+=("$name.zip")
fi

if wants web; then
    # Debian's em++ needs acorn from Debian's node modules, whatever node is first on the path.
    NODE_PATH=/usr/share/nodejs configure web -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" \
        -DKORMIX_HEADER_ONLY_PREFIX="$build/header-only"
    name=kormix-install-$version-web
    stage=$build/stage/$name
    cp -r "$build/web/site" "$stage"
    sed "s/@VERSION@/$version/g" tools/release/web-README.txt >"$stage/README.txt"
    cp LICENSE "$stage/LICENSE.txt"
    notices web "kormix-install $version in a web page" "$stage/THIRD-PARTY-NOTICES.txt" \
        kormix.js kormix-http.js kormix-image-http.js
    zip_tree "$build/stage" "$name" "$next/$name.zip"
    made+=("$name.zip")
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
if [ ${#made[@]} -lt ${#all_parts[@]} ]; then
    echo "$me: release $version of $(git rev-parse --short HEAD), the parts asked for (${parts[*]}), in dist/:"
else
    echo "$me: release $version of $(git rev-parse --short HEAD) in dist/:"
fi
(cd "$dist" && cat SHA256SUMS)

#!/usr/bin/env bash
# CI, release part: makes the release set with tools/release/make-release.sh (the Linux parts
# always; the Windows archive and the browser edition where their tools install), then checks it
# as a user and a packager would: the checksums, the .deb installed with dpkg, run, read with man,
# removed, and checked by lintian and hardening-check; zsh completing from the installed package;
# the static programs (static-pie, RELRO, BIND_NOW) run with an empty environment; the tarball's
# and the web archive's files and modes; the Windows archive's files; the manual pages at 80
# columns; and a second run in another clone, in a folder whose name has a space, giving the same
# bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

need=()
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
[ -f /usr/share/cmake/CLI11/CLI11Config.cmake ] || need+=(libcli11-dev)
[ -f /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ] || need+=(nlohmann-json3-dev)
command -v dpkg-shlibdeps >/dev/null 2>&1 || need+=(dpkg-dev)
command -v lintian >/dev/null 2>&1 || need+=(lintian)
command -v hardening-check >/dev/null 2>&1 || need+=(devscripts)
command -v zsh >/dev/null 2>&1 || need+=(zsh)
command -v readelf >/dev/null 2>&1 || need+=(binutils)
command -v man >/dev/null 2>&1 || need+=(man-db)
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v gzip >/dev/null 2>&1 || need+=(gzip)
command -v zip >/dev/null 2>&1 || need+=(zip)
command -v unzip >/dev/null 2>&1 || need+=(unzip)
command -v file >/dev/null 2>&1 || need+=(file)
export DEBIAN_FRONTEND=noninteractive
mingw=1
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || mingw=0
if [ ${#need[@]} -gt 0 ] || [ $mingw -eq 0 ]; then
    apt-get update -qq
fi
if [ ${#need[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# The Windows archive where its compiler installs; the Linux parts do not wait for it.
if [ $mingw -eq 0 ]; then
    apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64-posix >/dev/null ||
        echo "release: MinGW-w64 did not install; the Windows archive is left out"
fi

passes=0 failures=0
check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
        passes=$((passes + 1))
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}

tools/release/make-release.sh
version=$(sed -n 's/^project(kormix_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=dist/kormix-install_${version}_amd64.deb
linux=dist/kormix-install-$version-linux-x86_64.tar.gz
windows=dist/kormix-install-$version-windows-x86_64.zip

check "the checksums match the archives" bash -c 'cd dist && sha256sum --strict -c SHA256SUMS'
check "every archive in dist/ has its checksum" bash -c \
    'cd dist && diff <(ls | grep -v "^SHA256SUMS$" | sort) <(sed "s/^[0-9a-f]*  //" SHA256SUMS | sort)'
check "the .deb and the Linux archive are there" test -f "$deb" -a -f "$linux"

# The package, as a packager checks it and as a user installs it.
check "lintian --pedantic finds nothing in the .deb" \
    bash -c "lintian --pedantic --fail-on error,warning,info,pedantic '$deb' 2>&1 |
             grep -v 'running with root privileges' | { ! grep .; }"
# Every program as Debian builds it. The control-flow finding is left out: hardening-check misses
# it in programs built with -fcf-protection (Debian's own among them); a stack-clash finding it
# cannot make ("unknown") does not fail it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/deb"
for program in "$work"/deb/usr/bin/*; do
    check "hardening-check: $(basename "$program") is PIE, with a stack protector, fortified calls, RELRO and bind-now" \
        bash -c "hardening-check --nocfprotection '$program' >/dev/null"
    check "$(basename "$program") in the .deb is linked dynamically" \
        bash -c "readelf -lW '$program' | grep -q 'Requesting program interpreter'"
    # The C library versions it needs are no later than the package's dependency says; a version
    # that names no symbol (GLIBC_ABI_DT_RELR) would slip past dpkg-shlibdeps.
    check "$(basename "$program") needs no C library later than the package depends on" bash -c "
        needed=\$(readelf -VW '$program' | grep -o 'GLIBC_2\.[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -1)
        depends=\$(dpkg-deb -f '$deb' Depends | grep -o 'libc6 (>= [0-9.]*' | grep -o '[0-9.]*\$')
        [ -n \"\$needed\" ] && [ -n \"\$depends\" ] && dpkg --compare-versions \"\$needed\" le \"\$depends\" &&
            ! readelf -VW '$program' | grep -q 'GLIBC_ABI_'"
done
dpkg -r kormix-install >/dev/null 2>&1 || true
check "dpkg installs the .deb" dpkg -i "$deb"
check "the installed kormix-install names the release's version" \
    bash -c "[ \"\$(/usr/bin/kormix-install --version)\" = 'kormix-install $version' ]"
check "the installed kormix-install-sim names the release's version" \
    bash -c "[ \"\$(/usr/bin/kormix-install-sim --version)\" = 'kormix-install-sim $version' ]"
check "man finds the installed page" \
    bash -c '[ "$(man -w kormix-install)" = /usr/share/man/man1/kormix-install.1.gz ]'
check "man finds the simulator's page" man -w kormix-install-sim
check "the package holds its copyright and changelog" \
    test -f /usr/share/doc/kormix-install/copyright -a -f /usr/share/doc/kormix-install/changelog.gz
check "the package's changelog is of this version" \
    bash -c "zcat /usr/share/doc/kormix-install/changelog.gz | head -1 | grep -qF 'kormix-install ($version)'"
check "the installed kormix-make-sample names the release's version" \
    bash -c "[ \"\$(/usr/bin/kormix-make-sample --version)\" = 'kormix-make-sample $version' ]"
check "the zsh completions are where Debian's zsh looks" \
    test -f /usr/share/zsh/vendor-completions/_kormix-install \
    -a -f /usr/share/zsh/vendor-completions/_kormix-install-sim
check "zsh, with compinit only, completes 'kormix-install --set scr' to the screen keys" \
    bash -c "timeout 60 zsh -f tools/release/zsh-completes.zsh | grep -q -- '--set screen\.' &&
             timeout 60 zsh -f tools/release/zsh-completes.zsh | grep -q 'screen\.border='"
check "dpkg removes the package" dpkg -r kormix-install
check "nothing of the package is left" \
    bash -c '! [ -e /usr/bin/kormix-install ] && ! [ -e /usr/share/man/man1/kormix-install.1.gz ]'

# The static programs, with nothing in the environment, on a fresh sample driver.
tar -xzf "$linux" -C "$work"
bin=$work/kormix-install-$version-linux-x86_64/bin
# grep reads each listing whole (no -q): under pipefail, a readelf cut off by a grep that stopped
# at its first match would fail the check.
static_pie() {  # linked whole, position-independent, relocations read-only and bound at start
    readelf -hW "$1" | grep 'Type: *DYN' >/dev/null && ! readelf -lW "$1" | grep INTERP >/dev/null &&
        ! readelf -dW "$1" | grep NEEDED >/dev/null && readelf -lW "$1" | grep GNU_RELRO >/dev/null &&
        readelf -dW "$1" | grep 'FLAGS.*BIND_NOW' >/dev/null &&
        readelf -dW "$1" | grep 'FLAGS_1.*PIE' >/dev/null
}
for program in kormix-install kormix-install-sim kormix-make-sample; do
    check "the Linux archive's $program is static-pie with RELRO and BIND_NOW" static_pie "$bin/$program"
done
check "the Linux archive holds no Debian-only file and one README" bash -c \
    "cd '$work'/kormix-install-$version-linux-x86_64 && ! [ -e share/lintian ] &&
     [ \"\$(find . -iname 'README*' | wc -l)\" -eq 1 ]"
check "the Linux archive's programs are 0755 and its other files 0644" bash -c \
    "tar -tvzf '$linux' | awk '/^-/ && !((\$6 ~ /\/bin\// && \$1 == \"-rwxr-xr-x\") ||
                                        (\$6 !~ /\/bin\// && \$1 == \"-rw-r--r--\")) { bad = 1; print }
                              END { exit bad }'"
check "kormix-install runs with an empty environment" \
    bash -c "[ \"\$(env -i '$bin/kormix-install' --version)\" = 'kormix-install $version' ]"
build/release/static/make-sample-driver "$work/TARNWICK.COM" >/dev/null
cp "$work/TARNWICK.COM" "$work/before.COM"
check "the whole dialogue runs with an empty environment and rewrites the file unchanged" \
    bash -c "cd '$work' && env -i '$bin/kormix-install' </dev/null | grep -q 'successfully modified' &&
             cmp TARNWICK.COM before.COM"
check "--show --json runs with an empty environment" \
    bash -c "cd '$work' && env -i '$bin/kormix-install' --show --json | grep -q '\"vector\"'"
check "kormix-install-sim runs with an empty environment" \
    bash -c "cd '$work' && env -i '$bin/kormix-install-sim' </dev/null | grep -q 'successfully modified'"
check "the archive holds the manual pages, README and LICENSE" bash -c \
    "cd '$work'/kormix-install-$version-linux-x86_64 && ls share/man/man1/kormix-install.1.gz \
     share/man/man1/kormix-install-sim.1.gz README.md LICENSE >/dev/null"

# The Windows archive, where it was made: stripped programs, the sample, ASCII text in CR LF.
if [ -f "$windows" ]; then
    unzip -q "$windows" -d "$work/windows"
    win=$work/windows/kormix-install-$version-windows-x86_64
    check "the Windows archive holds the programs, a sample driver and README.txt" \
        test -f "$win/kormix-install.exe" -a -f "$win/kormix-install-sim.exe" \
        -a -f "$win/TARNWICK.COM" -a -f "$win/README.txt"
    check "the .exe files carry no debug sections" \
        bash -c "! x86_64-w64-mingw32-objdump -h '$win'/*.exe | grep -q '\.debug'"
    check "the .exe files are marked for ASLR with high entropy and for NX" bash -c \
        "for exe in '$win'/*.exe; do x86_64-w64-mingw32-objdump -p \"\$exe\" | grep -A4 DllCharacteristics |
         grep -c 'HIGH_ENTROPY_VA\|DYNAMIC_BASE\|NX_COMPAT' | grep -qx 3 || exit 1; done"
    check "the .exe files were built with the stack protector" bash -c \
        "x86_64-w64-mingw32-nm build/release/windows/kormix-install.exe | grep -q ' T __stack_chk_fail$' &&
         x86_64-w64-mingw32-nm build/release/windows/tools/sim/kormix-install-sim.exe | grep -q ' T __stack_chk_fail$'"
    ascii_crlf() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1" && ! grep -qv $'\r$' "$1"; }
    for text in "$win"/*.txt; do
        check "$(basename "$text") is ASCII with CR LF on every line" ascii_crlf "$text"
    done
fi

# The web archive, where it was made: every file 0644 (a .wasm is data, not a program).
web=dist/kormix-install-$version-web.zip
if [ -f "$web" ]; then
    check "the web archive's files are 0644" \
        bash -c "zipinfo '$web' | awk '/^-/ && \$1 != \"-rw-r--r--\" { bad = 1; print } END { exit bad }'"
fi

# The manual pages as man shows them at 80 columns: no word broken, no example split.
check "the manual pages read right at 80 columns" tools/release/check-manual.sh man/*.1

# The same bytes from another clone of the same commit, in another folder whose name has a space
# and other characters a shell or a compiler's option could take apart, at another time.
if [ -z "$(git status --porcelain --untracked-files=no)" ]; then
    other="$(mktemp -d)/another clone, (2) & 'x'"
    git clone -q "$root" "$other"
    git -C "$other" checkout -q "$(git rev-parse HEAD)"
    check "a release is made in a folder whose name has a space" \
        bash -c "cd \"\$1\" && tools/release/make-release.sh >/dev/null" - "$other"
    check "a second run in another clone gives the same archives" \
        diff "$root/dist/SHA256SUMS" "$other/dist/SHA256SUMS"
    rm -rf "$(dirname "$other")"
else
    echo "release: the clone has changes that are not committed, so the second run is left out"
fi

echo "release: $passes passed, $failures failed"
[ $failures -eq 0 ]

#!/usr/bin/env bash
# CI, release part: makes the whole release set with tools/release/make-release.sh, then checks it
# as a user and a packager would: the checksums; the notices of what each archive's programs hold
# (every project found in them named); the .deb checked by lintian and hardening-check, then
# installed, used (the programs, man -w, the completions in bash, zsh and fish) and removed
# inside a throwaway Debian root, never on this machine; the static programs (static-pie, RELRO,
# BIND_NOW) run with an empty environment from a folder whose name has spaces, and installed
# under a home folder as the tarball's README says; every archive's README, licence and notices;
# the Windows and web archives' files; the manual pages at 80 columns and dated from the commit;
# and a second run in another clone, in a folder whose name has a space, with another umask,
# time zone and locale, giving the same bytes.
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
command -v fish >/dev/null 2>&1 || need+=(fish)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
command -v readelf >/dev/null 2>&1 || need+=(binutils)
command -v man >/dev/null 2>&1 || need+=(man-db)
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v gzip >/dev/null 2>&1 || need+=(gzip)
command -v zip >/dev/null 2>&1 || need+=(zip)
command -v unzip >/dev/null 2>&1 || need+=(unzip)
command -v file >/dev/null 2>&1 || need+=(file)
command -v debootstrap >/dev/null 2>&1 || need+=(debootstrap)
# The Windows archive and the browser edition: the release is whole or fails.
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
command -v x86_64-w64-mingw32-strip >/dev/null 2>&1 || need+=(binutils-mingw-w64-x86-64)
command -v em++ >/dev/null 2>&1 || need+=(emscripten)
command -v node >/dev/null 2>&1 || need+=(nodejs)
[ -d /usr/share/nodejs/acorn ] || need+=(node-acorn)
if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

passes=0 failures=0 skipped=0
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

# What this machine has of the package before the release is tried: it must have the same after.
host_package() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' kormix-install 2>/dev/null || echo none
    local file
    for file in /usr/bin/kormix-install /usr/bin/kormix-install-sim /usr/bin/kormix-make-sample \
        /usr/share/man/man1/kormix-install.1.gz; do
        [ ! -e "$file" ] || sha256sum "$file"
    done
}
host_before=$(host_package)

tools/release/make-release.sh
version=$(sed -n 's/^project(kormix_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
release_date=$(date -u -d "@$(git log -1 --format=%ct)" +%Y-%m-%d)
deb=dist/kormix-install_${version}_amd64.deb
linux=dist/kormix-install-$version-linux-x86_64.tar.gz
windows=dist/kormix-install-$version-windows-x86_64.zip
web=dist/kormix-install-$version-web.zip
builds=build/release

check "the checksums match the archives" bash -c 'cd dist && sha256sum --strict -c SHA256SUMS'
check "the set is whole: the .deb, the Linux, Windows and web archives, each with its checksum" \
    bash -c "cd dist && diff <(ls | grep -v '^SHA256SUMS$' | sort) \
        <(sed 's/^[0-9a-f]*  //' SHA256SUMS | sort) &&
        test -f '$root/$deb' -a -f '$root/$linux' -a -f '$root/$windows' -a -f '$root/$web'"

work=$(mktemp -d)
chroot_dir=$work/throwaway-root
trap 'tools/release/throwaway-root.sh remove "$chroot_dir" || true; rm -rf --one-file-system "$work"' EXIT

# Every archive's notices name every project found in its programs (notices.sh check finds them
# again in the build that made the archive, and reads the archive's own copy).
dpkg-deb -x "$deb" "$work/deb"
tar -xzf "$linux" -C "$work"
unzip -q "$windows" -d "$work/windows"
unzip -q "$web" -d "$work/web"
tarball=$work/kormix-install-$version-linux-x86_64
win=$work/windows/kormix-install-$version-windows-x86_64
site=$work/web/kormix-install-$version-web
check "the .deb's copyright file names what its programs hold" tools/release/notices.sh check \
    "$builds/deb" "$work/deb/usr/share/doc/kormix-install/copyright" \
    kormix-install kormix-install-sim kormix-make-sample
check "the .deb's copyright file names CLI11 and nlohmann-json with their holders and licences" \
    bash -c "f='$work/deb/usr/share/doc/kormix-install/copyright'
        grep -qx 'Files: usr/bin/\*' \"\$f\" && grep -q 'Henry Schreiner' \"\$f\" &&
        grep -q 'Niels Lohmann' \"\$f\" && grep -qx 'License: BSD-3-clause' \"\$f\" &&
        grep -qx 'License: Expat' \"\$f\""
check "the Linux archive's notices name what its programs hold" tools/release/notices.sh check \
    "$builds/static" "$tarball/share/doc/kormix-install/THIRD-PARTY-NOTICES.txt" \
    kormix-install kormix-install-sim kormix-make-sample
check "the Windows archive's notices name what its programs hold" tools/release/notices.sh check \
    "$builds/windows" "$win/THIRD-PARTY-NOTICES.txt" kormix-install.exe kormix-install-sim.exe
check "the web archive's notices name what its module holds" tools/release/notices.sh check \
    "$builds/web" "$site/THIRD-PARTY-NOTICES.txt" kormix.js kormix-http.js kormix-image-http.js
# And the check fails when one is left out: the C library taken out of the Linux notices.
grep -v 'libc6-dev' "$tarball/share/doc/kormix-install/THIRD-PARTY-NOTICES.txt" >"$work/gap.txt"
check "the notices check fails on notices that leave the C library out" bash -c \
    "! tools/release/notices.sh check '$builds/static' '$work/gap.txt' kormix-install 2>/dev/null"

# The package, as a packager checks it.
check "lintian --pedantic finds nothing in the .deb" \
    bash -c "lintian --pedantic --fail-on error,warning,info,pedantic '$deb' 2>&1 |
             grep -v 'running with root privileges' | { ! grep .; }"
# Every program as Debian builds it. hardening-check --nocfprotection: the control-flow marking
# (IBT and SHSTK) is truly absent from the programs, since Debian 12's start files (Scrt1.o,
# crti.o, crtn.o) lack it and the linker keeps it only when every input has it
# (-Wl,-z,cet-report=warning names them). The project's own objects carry it, which is checked.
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
unmarked_ours() {  # the project's objects in the .deb's build that lack the IBT and SHSTK marking
    local object
    while IFS= read -r -d '' object; do
        readelf -nW "$object" | grep -q 'x86 feature: IBT, SHSTK' || echo "$object"
    done < <(find "$builds/deb" -name '*.o' -print0)
}
check "the project's own objects all carry the IBT and SHSTK marking" \
    bash -c "[ \"\$(find '$builds/deb' -name '*.o' | wc -l)\" -gt 0 ] && [ -z \"\$1\" ]" - "$(unmarked_ours)"
check "the start files the .deb's links took in lack the marking, so the programs do too" bash -c "
    starts=\$(grep -hE '/(Scrt1|crti|crtn)\.o\$' '$builds/deb/link-inputs/kormix-install.inputs' | sort -u)
    [ -n \"\$starts\" ] && for o in \$starts; do ! readelf -nW \"\$o\" | grep -q 'IBT, SHSTK' || exit 1; done &&
        ! readelf -nW '$work/deb/usr/bin/kormix-install' | grep -q 'IBT, SHSTK'"

# The keys of --set for the screen colours, as the program lists them.
screen_keys=$("$builds/static/kormix-install" --list-keys | grep -c '^screen\.')
# The package, as a user installs it: in a throwaway root of this system's release, made with
# debootstrap (and kept between runs), never on this machine.
in_root() {  # command...: run inside the throwaway root with an empty environment
    chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TERM=dumb \
        LC_ALL=C.UTF-8 "$@"
}
if [ "$(id -u)" -ne 0 ]; then
    echo "release: not root, so the .deb is not tried in a throwaway root (debootstrap and chroot need root)"
    skipped=$((skipped + 1))
else
    check "a throwaway root is made (debootstrap, or its cached copy)" \
        tools/release/throwaway-root.sh make "$chroot_dir"
fi
if [ -d "$chroot_dir/usr/bin" ]; then
    cp "$deb" "$chroot_dir/tmp/kormix-install.deb"
    cp tools/release/zsh-completes.zsh "$chroot_dir/tmp/"
    check "dpkg installs the .deb in the throwaway root" in_root dpkg -i /tmp/kormix-install.deb
    for program in kormix-install kormix-install-sim kormix-make-sample; do
        check "the installed $program names the release's version" \
            bash -c "[ \"\$(chroot '$chroot_dir' /usr/bin/$program --version)\" = '$program $version' ]"
    done
    check "man -w finds the installed pages" bash -c "
        [ \"\$(chroot '$chroot_dir' man -w kormix-install)\" = /usr/share/man/man1/kormix-install.1.gz ] &&
        [ \"\$(chroot '$chroot_dir' man -w kormix-install-sim)\" = /usr/share/man/man1/kormix-install-sim.1.gz ] &&
        [ \"\$(chroot '$chroot_dir' man -w kormix-make-sample)\" = /usr/share/man/man1/kormix-make-sample.1.gz ]"
    check "man shows the installed page, dated from the release's commit" \
        bash -c "chroot '$chroot_dir' env MANWIDTH=80 man kormix-install 2>/dev/null |
                 grep -q 'kormix-install $version *$release_date'"
    check "the installed programs run the whole dialogue on a fresh sample driver" bash -c "
        mkdir -p '$chroot_dir/tmp/run' &&
        chroot '$chroot_dir' sh -c 'cd /tmp/run && kormix-make-sample TARNWICK.COM >/dev/null &&
            cp TARNWICK.COM before.COM && kormix-install </dev/null | grep -q \"successfully modified\" &&
            cmp TARNWICK.COM before.COM && kormix-install-sim </dev/null | grep -q \"successfully modified\"'"
    check "the package holds its copyright and changelog" \
        test -f "$chroot_dir/usr/share/doc/kormix-install/copyright" \
        -a -f "$chroot_dir/usr/share/doc/kormix-install/changelog.gz"
    check "the package's README is an installed copy's, with no word of the source tree" bash -c \
        "grep -q 'man kormix-install' '$chroot_dir/usr/share/doc/kormix-install/README.md' &&
         ! grep -nE '\./try|\./test|docs/|build/|@[A-Z_]*@' '$chroot_dir/usr/share/doc/kormix-install/README.md'"
    check "the package's changelog is of this version" bash -c \
        "zcat '$chroot_dir/usr/share/doc/kormix-install/changelog.gz' | head -1 | grep -qF 'kormix-install ($version)'"
    # bash, through bash-completion's own loader (as an interactive shell finds it): the keys of
    # --set, and a settings file whose name has a space, offered whole.
    mkdir -p "$chroot_dir/tmp/run/sub folder"
    : >"$chroot_dir/tmp/run/MY DRV.COM"
    : >"$chroot_dir/tmp/run/my settings.conf"
    bash_offers() {  # words...: what the installed completion offers for the last word
        local script='source /usr/share/bash-completion/bash_completion
            _completion_loader kormix-install
            function=$(complete -p kormix-install) && function=${function##*-F } && function=${function%% *}
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            "$function" kormix-install "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"'
        chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root \
            bash -c "cd /tmp/run && $script" - kormix-install "$@"
    }
    check "bash completes 'kormix-install --set scr' to the screen keys from the installed package" \
        bash -c "[ \"\$1\" -eq $screen_keys ]" - "$(bash_offers --set scr | grep -c '^screen\..*=$')"
    check "bash offers a settings file whose name has a space as one name, and folders" \
        bash -c "[ \"\$1\" = \$'my settings.conf' ] && [ \"\$2\" = 'sub folder' ]" - \
        "$(bash_offers --settings 'my s')" "$(bash_offers --settings 'sub')"
    check "zsh, with compinit only, completes 'kormix-install --set scr' to the screen keys" \
        bash -c "out=\$(timeout 60 chroot '$chroot_dir' zsh -f /tmp/zsh-completes.zsh) &&
                 grep -q -- '--set screen\.' <<<\"\$out\" && grep -q 'screen\.border=' <<<\"\$out\""
    check "fish completes 'kormix-install --set scr' to the screen keys" \
        bash -c "[ \"\$1\" -eq $screen_keys ]" - "$(in_root fish -c 'complete -C "kormix-install --set scr"' |
            grep -c '^screen\..*=')"
    check "dpkg removes the package in the throwaway root" in_root dpkg -r kormix-install
    check "nothing of the package is left in the throwaway root" bash -c "
        ! [ -e '$chroot_dir/usr/bin/kormix-install' ] &&
        ! [ -e '$chroot_dir/usr/share/man/man1/kormix-install.1.gz' ] &&
        ! [ -e '$chroot_dir/usr/share/bash-completion/completions/kormix-install' ] &&
        ! [ -e '$chroot_dir/usr/share/zsh/vendor-completions/_kormix-install' ] &&
        ! [ -e '$chroot_dir/usr/share/doc/kormix-install' ] &&
        ! chroot '$chroot_dir' dpkg-query -W -f='\${db:Status-Abbrev}' kormix-install 2>/dev/null | grep -q '^i'"
    check "the throwaway root is removed" bash -c \
        "tools/release/throwaway-root.sh remove '$chroot_dir' && ! [ -e '$chroot_dir' ]"
fi
check "this machine's own copy of the package (or its absence) is as it was" \
    bash -c "[ \"\$1\" = \"\$(cat)\" ]" - "$host_before" < <(host_package)

# The static programs, with nothing in the environment, from a folder whose name has spaces.
spaced="$work/a folder, with spaces"
mkdir -p "$spaced"
tar -xzf "$linux" -C "$spaced"
bin="$spaced/kormix-install-$version-linux-x86_64/bin"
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
    "cd '$tarball' && ! [ -e share/lintian ] && ! [ -e share/doc/kormix-install/copyright ] &&
     [ \"\$(find . -iname 'README*' | wc -l)\" -eq 1 ]"
check "the Linux archive's programs are 0755 and its other files 0644" bash -c \
    "tar -tvzf '$linux' | awk '/^-/ && !((\$6 ~ /\/bin\// && \$1 == \"-rwxr-xr-x\") ||
                                        (\$6 !~ /\/bin\// && \$1 == \"-rw-r--r--\")) { bad = 1; print }
                              END { exit bad }'"
check "kormix-install runs with an empty environment from a folder whose name has spaces" \
    bash -c "[ \"\$(env -i \"\$1/kormix-install\" --version)\" = 'kormix-install $version' ]" - "$bin"
check "the whole dialogue runs with an empty environment and rewrites the file unchanged" \
    bash -c "cd \"\$1\" && env -i ./kormix-make-sample TARNWICK.COM >/dev/null && cp TARNWICK.COM before.COM &&
             env -i ./kormix-install </dev/null | grep -q 'successfully modified' && cmp TARNWICK.COM before.COM &&
             env -i ./kormix-install --show --json | grep -q '\"vector\"' &&
             env -i ./kormix-install-sim </dev/null | grep -q 'successfully modified' &&
             rm TARNWICK.COM before.COM" - "$bin"
check "the archive holds the manual pages, README, LICENSE and the notices" bash -c \
    "cd '$tarball' && ls share/man/man1/kormix-install.1.gz share/man/man1/kormix-install-sim.1.gz \
     README.md LICENSE share/doc/kormix-install/LICENSE \
     share/doc/kormix-install/THIRD-PARTY-NOTICES.txt >/dev/null"
check "the Linux archive's README is its own, with no word of the source tree" bash -c \
    "grep -q 'Install it under a prefix' '$tarball/README.md' &&
     ! grep -nE '\./try|\./test|docs/|build/' '$tarball/README.md'"
# Installed as its README says, under a home folder of its own: the README's own lines.
home=$work/home
mkdir -p "$home"
readme_block() {  # the first shell block of the README after the line that holds $1
    awk -v from="$1" 'index($0, from) { after = 1 } after && /^```sh$/ { on = 1; next }
                      on && /^```$/ { exit } on' "$tarball/README.md"
}
install_lines=$(readme_block "## Install it under a prefix")
fpath_line=$(readme_block "zsh looks for" | grep -x 'fpath=(.*)' || true)
remove_lines=$(readme_block "To remove it")
check "the README's install lines put it under ~/.local" bash -c \
    "cd '$tarball' && HOME='$home' sh -e -c \"\$1\" && [ -x '$home/.local/bin/kormix-install' ]" - \
    "$install_lines"
check "installed so, man -w finds the page through the path" \
    bash -c "[ \"\$(env -i HOME='$home' PATH='$home/.local/bin:/usr/bin:/bin' man -w kormix-install)\" = \
             '$home/.local/share/man/man1/kormix-install.1.gz' ]"
check "installed so, bash-completion finds the completion" bash -c \
    "env -i HOME='$home' PATH='$home/.local/bin:/usr/bin:/bin' bash -c \
     'source /usr/share/bash-completion/bash_completion; _completion_loader kormix-install
      complete -p kormix-install' | grep -q '_kormix_install'"
check "installed so, fish completes the keys" bash -c \
    "env -i HOME='$home' PATH='$home/.local/bin:/usr/bin:/bin' fish -c 'complete -C \"kormix-install --set scr\"' |
     grep -q '^screen\.border='"
check "installed so, zsh completes the keys with the README's fpath line in ~/.zshrc" bash -c \
    "[ -n \"\$1\" ] && out=\$(timeout 60 zsh -f tools/release/zsh-completes.zsh 'kormix-install --set scr' '' \
     '$home' \"\$1\") && grep -q 'screen\.border=' <<<\"\$out\"" - "$fpath_line"
check "the README's removal line takes away every file it installed" bash -c \
    "cd '$tarball' && HOME='$home' sh -c \"\$1\" && [ -z \"\$(find '$home/.local' -type f)\" ]" - \
    "$remove_lines"

# The Windows archive: stripped programs, the sample, its README, licence and notices; the
# README and manuals ASCII, every text in CR LF.
check "the Windows archive holds the programs, a sample driver, README.txt, LICENSE.txt and the notices" \
    test -f "$win/kormix-install.exe" -a -f "$win/kormix-install-sim.exe" -a -f "$win/TARNWICK.COM" \
    -a -f "$win/README.txt" -a -f "$win/LICENSE.txt" -a -f "$win/THIRD-PARTY-NOTICES.txt"
check "the .exe files carry no debug sections" \
    bash -c "! x86_64-w64-mingw32-objdump -h '$win'/*.exe | grep -q '\.debug'"
check "the .exe files are marked for ASLR with high entropy and for NX" bash -c \
    "for exe in '$win'/*.exe; do x86_64-w64-mingw32-objdump -p \"\$exe\" | grep -A4 DllCharacteristics |
     grep -c 'HIGH_ENTROPY_VA\|DYNAMIC_BASE\|NX_COMPAT' | grep -qx 3 || exit 1; done"
check "the .exe files were built with the stack protector" bash -c \
    "x86_64-w64-mingw32-nm $builds/windows/kormix-install.exe | grep -q ' T __stack_chk_fail$' &&
     x86_64-w64-mingw32-nm $builds/windows/tools/sim/kormix-install-sim.exe | grep -q ' T __stack_chk_fail$'"
crlf() { ! grep -qv $'\r$' "$1"; }
ascii_crlf() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1" && crlf "$1"; }
for text in "$win"/*.txt; do
    if [ "${text##*/}" = THIRD-PARTY-NOTICES.txt ]; then
        # Other projects' files, as their authors spell their names: UTF-8, with its mark.
        check "THIRD-PARTY-NOTICES.txt is UTF-8 with its mark, CR LF on every line" bash -c \
            "[ \"\$(head -c 3 '$text' | od -An -tx1 | tr -d ' ')\" = efbbbf ] &&
             iconv -f UTF-8 -t UTF-8 '$text' >/dev/null && ! grep -qv \$'\r\$' '$text'"
    else
        check "$(basename "$text") is ASCII with CR LF on every line" ascii_crlf "$text"
    fi
done
check "the Windows README and manual quote \"%f\", and give PowerShell a settings file it reads back" \
    bash -c "for f in '$win/README.txt' '$win/kormix-install.txt'; do
                 grep -qF 'prompt-lines=2 \"%f\"' \"\$f\" && grep -qF 'Out-File -Encoding utf8' \"\$f\" || exit 1
             done"

# The web archive: every file 0644 (a .wasm is data, not a program), with its README, licence
# and notices beside the page.
check "the web archive's files are 0644" \
    bash -c "zipinfo '$web' | awk '/^-/ && \$1 != \"-rw-r--r--\" { bad = 1; print } END { exit bad }'"
check "the web archive holds the page, README.txt, LICENSE.txt and the notices" \
    test -f "$site/index.html" -a -f "$site/kormix.js" -a -f "$site/README.txt" \
    -a -f "$site/LICENSE.txt" -a -f "$site/THIRD-PARTY-NOTICES.txt"
check "the web archive's notices name emscripten's runtime" \
    grep -q "emscripten's runtime" "$site/THIRD-PARTY-NOTICES.txt"

# The manual pages: at 80 columns, no word broken and no example split; the source pages dated as
# CHANGELOG.md dates the version, and those the release installs dated from its commit.
check "the manual pages read right at 80 columns" tools/release/check-manual.sh man/*.1
for page in "$work"/deb/usr/share/man/man1/*.1.gz "$tarball"/share/man/man1/*.1.gz; do
    check "$(basename "$page") in ${page#"$work"/} is dated $release_date, the commit's day" \
        bash -c "zcat '$page' | head -1 | grep -q '^\.TH [^ ]* 1 \"$release_date\"'"
done
for text in "$win"/kormix-install*.txt; do
    check "$(basename "$text") is dated $release_date" grep -q "$release_date" "$text"
done

# The same bytes from another clone of the same commit, in another folder whose name has a space
# and other characters a shell or a compiler's option could take apart, at another time, with
# another umask, time zone and locale.
if [ -z "$(git status --porcelain --untracked-files=no)" ]; then
    other="$work/another clone, (2) & 'x'"
    git clone -q "$root" "$other"
    git -C "$other" checkout -q "$(git rev-parse HEAD)"
    check "a release is made in a folder whose name has a space, with umask 077, another zone and locale" \
        bash -c "umask 077 && cd \"\$1\" && TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LC_ALL= \
                 tools/release/make-release.sh >/dev/null" - "$other"
    check "a second run in another clone gives the same archives" \
        diff "$root/dist/SHA256SUMS" "$other/dist/SHA256SUMS"
else
    echo "release: the clone has changes that are not committed, so the second run is left out"
    skipped=$((skipped + 1))
fi

echo "release: $passes passed, $failures failed, $skipped left out"
[ $failures -eq 0 ]

#!/usr/bin/env bash
# tools/release/notices.sh on builds made up for it: the dependency file a compile kept (as
# tools/release/trace-compile.sh keeps it) and the list a link wrote down (trace-link.sh), in GNU
# ld's and LLVM's forms. Each case says what is found, and that the check fails, naming it,
# where a notices file leaves it out. Needs dpkg (the paths are traced to the packages of this
# machine); status 77 (skipped) without it.
#   notices_test.sh NOTICES_SCRIPT
set -euo pipefail
notices=$1
command -v dpkg-query >/dev/null 2>&1 || {
    echo "no dpkg here: skipped"
    exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/notices-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Installed files of packages every Debian system with a C++ compiler has.
libc_archive=$(realpath "$(g++ -print-file-name=libc.a)")
libc_shared=$(realpath "$(g++ -print-file-name=libc.so.6)")
libc_header=/usr/include/stdio.h
cxx_header=$(realpath "$(echo '#include <vector>' | g++ -x c++ -M - | tr ' \\' '\n\n' | grep '/vector$')")
# The C++ library's project, as Debian names its source (gcc-12, say).
cxx_source=$(dpkg-query -W -f='${source:Package}' "$(dpkg-query -S "$cxx_header" | cut -d: -f1)")

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A build folder: "one.o" compiled from HEADERS (space-separated; in a dependency file, a space
# of a name is written "\ "), and program "prog" whose link took in the lines of INPUTS.
make_build() {  # folder headers inputs
    local folder=$1 headers=$2 inputs=$3
    mkdir -p "$folder/link-inputs" "$folder/compile-deps"
    printf 'CMakeFiles/x.dir/one.o: \\\n  %s\n' "$headers" >"$folder/compile-deps/CMakeFiles%x.dir%one.o.d"
    printf '%s' "$inputs" >"$folder/link-inputs/prog.inputs"
}

# One case: what the build holds, and the source packages expected found (space-separated,
# sorted); each of them must be in the notices made, or the check fails.
case_() {  # name headers inputs expected-sources
    local name=$1 headers=$2 inputs=$3 expected=$4 folder=$work/$1 got
    make_build "$folder" "$headers" "$inputs"
    got=$("$notices" found "$folder" prog | cut -f1 | sort -u | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "$name: found '$got', not '$expected'"
    # The text made from it passes the check; the same text with one project's lines taken out
    # fails it, naming that project.
    "$notices" text "$folder" "$name" prog >"$folder/notices.txt"
    "$notices" check "$folder" "$folder/notices.txt" prog || fail "$name: its own notices fail the check"
    local source package
    for source in $expected; do
        package=$("$notices" found "$folder" prog | awk -F'\t' -v s="$source" '$1 == s { print $2; exit }')
        grep -vF -- "$package" "$folder/notices.txt" >"$folder/without.txt"
        if "$notices" check "$folder" "$folder/without.txt" prog 2>"$folder/err"; then
            fail "$name: a notices file without $package passes the check"
        elif ! grep -qF -- "$package" "$folder/err"; then
            fail "$name: the check's failure does not name $package: $(cat "$folder/err")"
        fi
    done
}

case_ static-libc "" "($libc_archive)printf.o"$'\n'"CMakeFiles/x.dir/one.o"$'\n' glibc
case_ llvm-form "" "$libc_archive(printf.o)"$'\n' glibc
case_ headers-only "$cxx_header" "" "$cxx_source"
# A shared library the program loads carries its own notice; the C library's headers then need
# none either.
case_ shared-libc "$libc_header" "$libc_shared"$'\n' ""
# An archive only searched, and this project's own objects (relative paths, in either form),
# hold nothing; a header of this project's own folder neither.
case_ searched "$(dirname "$notices")/notices.sh" \
    "$libc_archive"$'\n'"(src/libx.a)one.o"$'\n'"src/libx.a(one.o)"$'\n'"CMakeFiles/x.dir/one.o"$'\n' ""

# An object of this project's whose dependency file was not kept stops it: its headers are not
# known.
make_build "$work/unkept" "" "CMakeFiles/x.dir/two.o"$'\n'
"$notices" found "$work/unkept" prog >/dev/null 2>"$work/unkept/err" &&
    fail "an object with no dependency file kept was let through"
grep -q "no dependency file for two.o" "$work/unkept/err" ||
    fail "the stop for an object with no dependency file does not name it: $(cat "$work/unkept/err")"

# A package with no entry stops it, naming the package.
make_build "$work/unknown" "" "(/usr/bin/bash)x.o"$'\n'
"$notices" text "$work/unknown" x prog >/dev/null 2>"$work/unknown/err" &&
    fail "a package with no entry was let through"
grep -q "Debian's bash .*give it an entry" "$work/unknown/err" ||
    fail "the stop for a package with no entry does not name it: $(cat "$work/unknown/err")"
# A header no package holds stops it too (one outside the build, in a folder of its own whose
# name has a space and an ampersand, as the dependency file writes them), named whole.
stray="$work/else where & (2)/include/x.h"
mkdir -p "$(dirname "$stray")"
: >"$stray"
make_build "$work/nobody" "${stray// /\\ }" ""
"$notices" found "$work/nobody" prog >/dev/null 2>"$work/nobody/err" &&
    fail "a header no package holds was let through"
grep -qF "no installed package holds $stray," "$work/nobody/err" ||
    fail "the stop for a header no package holds does not name it: $(cat "$work/nobody/err")"

[ $failures -eq 0 ] && echo "notices.sh: every case as expected"
[ $failures -eq 0 ]

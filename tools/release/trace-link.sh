#!/usr/bin/env bash
# Links as asked, and writes down every file the linker took in: each object, each member of an
# archive, each shared library. tools/release/notices.sh reads these lists to tell what a program
# holds from other projects. The build starts it before each link (KORMIX_NOTICES, in the top
# CMakeLists.txt):
#   trace-link.sh FOLDER COMPILER ARGUMENT...      (FOLDER/NAME.inputs for the output NAME)
# The linker's trace goes to standard output and changes nothing in what it writes.
set -euo pipefail
folder=$1
shift
output=
previous=
for argument in "$@"; do
    [ "$previous" = -o ] && output=$argument
    previous=$argument
done
[ -n "$output" ] || { echo "${0##*/}: no -o in the link command" >&2; exit 2; }
mkdir -p "$folder"
# Twice: GNU ld then names the archive members too (the LLVM linkers always do).
"$@" -Wl,--trace,--trace >"$folder/${output##*/}.inputs"

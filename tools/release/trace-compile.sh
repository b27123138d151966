#!/usr/bin/env bash
# Compiles as asked, and keeps a copy of the dependency file the compiler wrote (-MF), which ninja
# reads and then deletes: tools/release/notices.sh reads the copies to tell which headers of
# other projects a program was compiled from. The build starts it before each compile
# (KORMIX_NOTICES, in the top CMakeLists.txt, or tools/release/make-release.sh):
#   trace-compile.sh FOLDER COMPILER ARGUMENT...   (FOLDER/OBJECT.d, the object's path with its
#                                                   slashes as %)
# The copy is read as make reads it, so a path with any character survives, which ninja's own
# record of the dependencies does not promise.
set -euo pipefail
folder=$1
shift
depfile=
object=
previous=
for argument in "$@"; do
    case $previous in
    -MF) depfile=$argument ;;
    -o) object=$argument ;;
    esac
    previous=$argument
done
"$@"
if [ -n "$depfile" ] && [ -n "$object" ] && [ -f "$depfile" ]; then
    mkdir -p "$folder"
    cp -- "$depfile" "$folder/${object//\//%}.d"
fi

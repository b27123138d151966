#!/usr/bin/env bash
# Builds the Windows executables and packs them for a user who does not build:
#   build/windows/kormix-install-<version>-windows-x86_64.zip
# holding kormix-install.exe, kormix-install-sim.exe, README.md and the manual page as text.
# Needs the windows preset's tools (MinGW-w64), groff and zip.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset windows >/dev/null
cmake --build --preset windows --target kormix-install kormix-install-sim

version=$(sed -n 's/^project(kormix_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=kormix-install-$version-windows-x86_64
stage=build/windows/release/$name
rm -rf "build/windows/release" && mkdir -p "$stage"

cp build/windows/kormix-install.exe build/windows/tools/sim/kormix-install-sim.exe "$stage/"
# Text files in the archive have Windows line ends, so Notepad of any age shows them right.
sed 's/$/\r/' README.md > "$stage/README.md"
for page in man/*.[1-9]; do
    base=$(basename "$page")
    # Plain text, without the formatter's overstrikes and escapes.
    groff -man -Tutf8 -P-c -P-b -P-u "$page" | sed 's/$/\r/' > "$stage/${base%.*}.txt"
done

archive=$PWD/build/windows/$name.zip
rm -f "$archive"
(cd build/windows/release && zip -q -r -X "$archive" "$name")
echo "$archive"

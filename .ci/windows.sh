#!/usr/bin/env bash
# CI, Windows part: cross-builds the Windows executables with MinGW-w64, checks that they are
# console programs needing no DLL beyond Windows' own, runs the tests under Wine in a throwaway
# prefix, and builds the release archive.
set -euo pipefail
cd "$(dirname "$0")/.."

wine=/usr/lib/wine/wine64
need=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-x86-64-posix)
[ -x "$wine" ] || need+=(wine64)
# Without its preloader Wine cannot always reserve the addresses Windows programs expect, and a
# start fails now and then ("failed to map the shared user data") before the program runs.
[ -x "${wine}-preloader" ] || need+=(wine64-preloader)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(libgtest-dev)
[ -f /usr/share/cmake/CLI11/CLI11Config.cmake ] || need+=(libcli11-dev)
[ -f /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ] || need+=(nlohmann-json3-dev)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
# The release archive's sample driver is written by a program built for this machine.
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v python3 >/dev/null 2>&1 || need+=(python3)
command -v zip >/dev/null 2>&1 || need+=(zip)
command -v groff >/dev/null 2>&1 || need+=(groff-base)
command -v file >/dev/null 2>&1 || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --preset windows && cmake --build --preset windows

for exe in build/windows/kormix-install.exe build/windows/tools/sim/kormix-install-sim.exe; do
    file "$exe" | grep -q 'PE32+ executable (console) x86-64' || { file "$exe"; exit 1; }
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -u)
    echo "$exe needs: $(echo $dlls)"
    for dll in $dlls; do
        case "${dll,,}" in
            kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ws2_32.dll | shell32.dll) ;;
            *) echo "$exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
        esac
    done
done

# A fresh prefix for this run alone, and one server kept for all the starts. The prefix is made
# with nothing reading its output, since the services it starts outlive the command.
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
trap '"${wine%64}server" -k || true; rm -rf "$WINEPREFIX"' EXIT
"${wine%64}server" -p </dev/null >/dev/null 2>&1
# Making the prefix is a start of Wine like any other: one that fails is tried once more.
if ! "$wine" cmd /c exit </dev/null >/dev/null 2>&1; then
    echo "note: Wine failed to start while making its prefix; started once more" >&2
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
fi

ctest --preset windows

tools/release/make-windows-zip.sh

#!/usr/bin/env bash
# Makes PREFIX hold the header-only packages that the programs use (the argument parser and JSON),
# as links to an installed copy, so that a cross build can search it without seeing the rest of
# the build machine's headers. The copy is looked for in CMAKE_PREFIX_PATH, /usr/local and /usr.
#   tools/header-only-prefix.sh PREFIX
set -euo pipefail
prefix=${1:?usage: tools/header-only-prefix.sh PREFIX}

link_package() {  # package-folder header-folder
    local package=$1 headers=$2 root dir
    for root in ${CMAKE_PREFIX_PATH:+${CMAKE_PREFIX_PATH//:/ }} /usr/local /usr; do
        for dir in share/cmake lib/cmake lib64/cmake; do
            if [ -d "$root/$dir/$package" ] && [ -d "$root/include/$headers" ]; then
                mkdir -p "$prefix/share/cmake" "$prefix/include"
                ln -sfn "$root/$dir/$package" "$prefix/share/cmake/$package"
                ln -sfn "$root/include/$headers" "$prefix/include/$headers"
                return 0
            fi
        done
    done
    echo "${0##*/}: no installed $package package (with include/$headers) was found" >&2
    return 1
}

link_package CLI11 CLI
link_package nlohmann_json nlohmann

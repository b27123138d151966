#!/usr/bin/env bash
# tools/release/make-release.sh with tools taken away: a set that cannot be whole stops before
# anything is built, naming each tool it lacks and the package that brings it, unless the parts
# that can be made are asked for by name. Run on a copy of the script in a folder of its own (a
# release that went on would build there, never in this clone), with a PATH of links to the
# system's commands less the ones a case takes away.
#   make_release_test.sh SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/make-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/tools/release"
cp "$script" "$work/tree/tools/release/make-release.sh"

failures=0
# One case: commands taken away (space-separated, shell patterns), the arguments, the status
# expected (or any), and words the error output must hold (|-separated), or ! and words it must not.
case_() {
    local hidden=$1 arguments=$2 status=$3 words=$4 bin=$work/bin.$RANDOM got err
    mkdir "$bin"
    local command name pattern keep dir
    local -a kept=()
    declare -A seen=()
    for dir in /usr/bin /usr/sbin /bin /sbin; do
        [ -L "$dir" ] && continue  # one folder with /usr's (a merged /usr)
        for command in "$dir"/*; do
            name=${command##*/}
            keep=1
            for pattern in $hidden; do
                # shellcheck disable=SC2053
                [[ $name == $pattern ]] && keep=0
            done
            [ $keep -eq 0 ] || [ -n "${seen[$name]:-}" ] || kept+=("$command")
            seen[$name]=1
        done
    done
    printf '%s\n' "${kept[@]}" | xargs -d '\n' ln -s -t "$bin"
    set +e
    # shellcheck disable=SC2086
    err=$(cd "$work" && PATH=$bin timeout 60 "$work/tree/tools/release/make-release.sh" $arguments \
        2>&1 >/dev/null </dev/null)
    got=$?
    set -e
    local what="hiding '$hidden', with '$arguments'"
    if [ "$status" != any ] && [ "$got" -ne "$status" ]; then
        echo "FAILED: $what: status $got, not $status; it said:"$'\n'"$err" >&2
        failures=$((failures + 1))
    fi
    local word must=1
    [[ $words != '!'* ]] || { must=0; words=${words#!}; }
    IFS='|' read -ra list <<<"$words"
    for word in "${list[@]}"; do
        if { [ $must -eq 1 ] && [[ $err != *"$word"* ]]; } ||
            { [ $must -eq 0 ] && [[ $err == *"$word"* ]]; }; then
            echo "FAILED: $what: '$word' $([ $must -eq 1 ] && echo "not said" || echo "said");" \
                "it said:"$'\n'"$err" >&2
            failures=$((failures + 1))
        fi
    done
    # Nothing made: no build folder and no dist/ in the copy's tree.
    if [ -e "$work/tree/build" ] || [ -e "$work/tree/dist" ]; then
        echo "FAILED: $what: it built something" >&2
        failures=$((failures + 1))
    fi
    rm -rf "$bin"
}

mingw='x86_64-w64-mingw32-*'
emscripten='em++ emcc'
case_ "$mingw" "" 1 "x86_64-w64-mingw32-g++-posix|g++-mingw-w64-x86-64-posix|nothing was made|name them: make-release.sh deb linux web"
case_ "$emscripten" "" 1 "em++|(Debian: emscripten)|nothing was made|name them: make-release.sh deb linux windows"
case_ "$mingw $emscripten" "" 1 "apt-get install g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 emscripten|name them: make-release.sh deb linux"
case_ "$mingw" "windows" 1 "g++-mingw-w64-x86-64-posix"
case_ "zip" "web" 1 "the web part needs zip|(Debian: zip)"
case_ "dpkg-buildflags" "deb linux" 1 "the deb part needs dpkg-buildflags|dpkg-dev"
case_ "" "deb foo" 2 "no part 'foo'"
# The parts asked for by name need only their own tools: the run goes past the check (and then
# stops, in a folder that is no clone).
case_ "$mingw $emscripten" "deb linux" any "!needs|nothing was made"
[ $failures -eq 0 ] && echo "make-release.sh: every case as expected"
[ $failures -eq 0 ]

# Sourced by ./try and ./test. kormix_prerequisites installs, through apt-get, the packages that
# the build needs (compiler, CMake, Ninja, CLI11, nlohmann-json) and are missing, and nothing
# when all is there; "tests" adds GoogleTest, zsh and fish for the completion tests, and strace.
# Presence is told by commands and headers, which is fast. Stops where it cannot install.
#   kormix_prerequisites build|tests

kormix_prerequisites() {
    local me=${0##*/} packages=() names=() tools_missing=0
    # Debian and Ubuntu get g++, the compiler the build is made with there; elsewhere any will do.
    if command -v g++ >/dev/null 2>&1; then
        :
    elif command -v apt-get >/dev/null 2>&1 ||
        { ! command -v c++ >/dev/null 2>&1 && ! command -v clang++ >/dev/null 2>&1; }; then
        packages+=(g++) names+=("a C++17 compiler") tools_missing=1
    fi
    if ! command -v cmake >/dev/null 2>&1; then
        packages+=(cmake) names+=("CMake 3.20 or later") tools_missing=1
    fi
    if ! command -v ninja >/dev/null 2>&1; then
        packages+=(ninja-build) names+=("Ninja") tools_missing=1
    fi
    # Header-only libraries: the argument parser and JSON.
    if [ ! -f /usr/include/CLI/CLI.hpp ]; then
        packages+=(libcli11-dev) names+=("CLI11") tools_missing=1
    fi
    if [ ! -f /usr/include/nlohmann/json.hpp ]; then
        packages+=(nlohmann-json3-dev) names+=("nlohmann-json") tools_missing=1
    fi
    if [ "${1:-}" = tests ] && [ ! -f /usr/include/gtest/gtest.h ]; then
        packages+=(libgtest-dev) names+=("GoogleTest")
    fi

    if [ ${#packages[@]} -gt 0 ]; then
        local as_root='' list
        [ "$(id -u)" -eq 0 ] || as_root=sudo
        list=$(printf ', %s' "${names[@]}")
        if ! command -v apt-get >/dev/null 2>&1 && [ $tools_missing -eq 1 ]; then
            echo "$me: no apt-get here; install ${list#, }, then run this again" >&2
            exit 1
        elif ! command -v apt-get >/dev/null 2>&1; then
            # Only the header is missing from /usr/include; CMake may find GoogleTest elsewhere.
            echo "$me: no apt-get here; the tests need GoogleTest installed where CMake can find it"
        elif [ -n "$as_root" ] && ! command -v sudo >/dev/null 2>&1; then
            echo "$me: install ${packages[*]} (apt-get needs root or sudo), then run this again" >&2
            exit 1
        else
            # apt-get's progress stays out of the way; its errors go to standard error.
            echo "$me: installing ${packages[*]} with apt-get"
            $as_root apt-get update -qq </dev/null >/dev/null
            $as_root env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y -qq --no-install-recommends "${packages[@]}" \
                </dev/null >/dev/null
        fi
    fi

    # The shells whose completions the tests drive, besides bash, and the tracer that kills a run
    # at each of its calls. They are a wish, not a need: where they cannot be installed, those
    # tests are skipped.
    local shells=()
    if [ "${1:-}" = tests ] && command -v apt-get >/dev/null 2>&1 &&
        { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null 2>&1; }; then
        command -v zsh >/dev/null 2>&1 || shells+=(zsh)
        command -v fish >/dev/null 2>&1 || shells+=(fish)
        command -v strace >/dev/null 2>&1 || shells+=(strace)
    fi
    if [ ${#shells[@]} -gt 0 ]; then
        local as_root=''
        [ "$(id -u)" -eq 0 ] || as_root=sudo
        echo "$me: installing ${shells[*]} with apt-get, for the tests that drive them"
        { $as_root apt-get update -qq && $as_root env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${shells[@]}"; } </dev/null >/dev/null ||
            echo "$me: ${shells[*]} could not be installed; the tests that drive them are skipped"
    fi

    local version
    version=$(cmake --version | sed -n '1s/[^0-9]*\([0-9][0-9]*\.[0-9][0-9]*\).*/\1/p')
    local major=${version%%.*} minor=${version#*.}
    if [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 20 ]; }; then
        echo "$me: CMake $version is too old for this build; install CMake 3.20 or later" >&2
        exit 1
    fi
}

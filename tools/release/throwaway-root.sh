#!/usr/bin/env bash
# A throwaway Debian system in a folder, to install and try a package where it cannot harm the
# machine: a minimal root with bash-completion, zsh, fish and man-db, and libnbd0, the one library
# the package depends on that a minimal root lacks, made by debootstrap from the
# package source apt uses here, of this system's release. The root it makes is kept, untouched,
# in a cache keyed by what was asked for, and each use gets a fresh copy of it.
#   throwaway-root.sh make DIR      DIR (which must not exist) becomes a fresh root, with /proc and
#                                   a pseudo-terminal file system of its own mounted in it
#   throwaway-root.sh remove DIR    unmounts those and removes DIR, never leaving it for another
#                                   file system
# The cache is KORMIX_ROOT_CACHE, or /var/cache/kormix-install/roots. Needs root, debootstrap and
# the network the first time.
set -euo pipefail
me=${0##*/}
fail() {
    echo "$me: $*" >&2
    exit 1
}

include=bash-completion,zsh,fish,man-db,libnbd0
variant=minbase
cache=${KORMIX_ROOT_CACHE:-/var/cache/kormix-install/roots}

unmount_all() {  # dir: every mount at or below it, deepest first
    local dir mounted
    dir=$(realpath -m -- "$1")
    while read -r mounted; do
        umount -- "$mounted" || umount -l -- "$mounted"
    done < <(awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/self/mounts |
        sort -r)
}

remove() {  # dir
    local dir=$1
    [ -e "$dir" ] || return 0
    unmount_all "$dir"
    if awk -v d="$(realpath -m -- "$dir")" '$2 == d || index($2, d "/") == 1 { found = 1 }
                                             END { exit !found }' /proc/self/mounts; then
        fail "$dir still has a file system mounted in it, so it is left as it is"
    fi
    rm -rf --one-file-system -- "$dir"
}

make_root() {  # dir
    local dir=$1
    [ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root"
    [ ! -e "$dir" ] || fail "$dir exists already"
    command -v debootstrap >/dev/null 2>&1 || fail "no debootstrap (Debian: apt-get install debootstrap)"
    local suite arch mirror key entry
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$suite" ] || fail "/etc/os-release names no release (VERSION_CODENAME)"
    arch=$(dpkg --print-architecture)
    # The package source apt uses for this release's main component, and apt's proxy, if any.
    mirror=$(apt-cache policy | awk -v want="$suite/main" -v arch="$arch" \
        '$3 == want && $4 == arch && $2 ~ /^https?:/ { print $2; exit }')
    [ -n "$mirror" ] || fail "apt has no source for $suite/main ($arch); run apt-get update"
    local http_proxy=
    eval "$(apt-config shell http_proxy Acquire::http::Proxy)"
    [ -z "$http_proxy" ] || export http_proxy
    key=$(printf '%s\n' "$suite" "$arch" "$variant" "$include" "$mirror" "$(debootstrap --version)" |
        sha256sum | cut -c1-16)
    entry=$cache/$suite-$arch-$key
    mkdir -p "$cache"
    # One maker at a time; a root half made (a run killed) is never taken, since it is renamed
    # into place only once debootstrap has finished.
    exec 9>"$cache/lock"
    flock 9
    if [ ! -d "$entry/root" ]; then
        echo "$me: making a $suite root from $mirror (kept in $entry for the next runs)" >&2
        # What a run killed while making it left (debootstrap mounts file systems in it).
        unmount_all "$entry.new"
        rm -rf --one-file-system "$entry.new"
        mkdir -p "$entry.new"
        if ! debootstrap --variant=$variant --include=$include "$suite" "$entry.new/root" "$mirror" \
            >"$entry.new/debootstrap.log" 2>&1; then
            tail -n 20 "$entry.new/debootstrap.log" >&2
            unmount_all "$entry.new"
            rm -rf --one-file-system "$entry.new"
            fail "debootstrap failed"
        fi
        unmount_all "$entry.new"
        rm -rf "$entry"
        mv "$entry.new" "$entry"
    fi
    mkdir -p "$(dirname "$dir")"
    cp -a --reflink=auto "$entry/root" "$dir"
    flock -u 9
    # Its own pseudo-terminals (for zsh's zpty and an interactive bash), none of the machine's.
    mount -t proc proc "$dir/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$dir/dev/pts"
    rm -f "$dir/dev/ptmx"
    ln -s pts/ptmx "$dir/dev/ptmx"
}

case ${1:-} in
make) make_root "${2:?usage: $me make DIR}" ;;
remove) remove "${2:?usage: $me remove DIR}" ;;
*)
    echo "usage: $me make|remove DIR" >&2
    exit 2
    ;;
esac

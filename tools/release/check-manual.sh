#!/usr/bin/env bash
# Checks that manual pages read right as man shows them at 80 columns:
#   - no line is wider than 80 columns;
#   - no word is broken at a line end (a broken option or key name reads as another name);
#   - every line of every example (.EX to .EE) is shown whole, on a line of its own, so that a
#     command copied from the terminal runs as written;
#   - the page's date is the one CHANGELOG.md gives the version the page names, or with --dated,
#     the date given (a release's pages are dated from its commit).
#   tools/release/check-manual.sh [--dated YYYY-MM-DD] PAGE...      (needs man or groff, and awk)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dated=
if [ "${1:-}" = --dated ]; then
    dated=$2
    shift 2
fi
failures=0
fail() {
    echo "$page: $*" >&2
    failures=$((failures + 1))
}

render() {
    if command -v man >/dev/null 2>&1; then
        MANWIDTH=80 MAN_KEEP_FORMATTING= man -l -- "$1" 2>/dev/null | col -bx
    else
        groff -man -Tutf8 -rLL=80n -P-c -- "$1" | col -bx
    fi
}

# The text of each example line as a reader sees it: the escapes of the source undone.
example_lines() {
    awk '/^\.EX/ { on = 1; next } /^\.EE/ { on = 0; next } on' "$1" |
        sed -e 's/\\-/-/g' -e 's/\\(rs/\\/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g" \
            -e 's/\\(dq/"/g' -e 's/\\&//g' -e 's/\\%//g'
}

for page in "$@"; do
    shown=$(render "$page")
    [ -n "$shown" ] || { fail "man shows nothing"; continue; }
    wide=$(echo "$shown" | awk 'length($0) > 80')
    [ -z "$wide" ] || fail "wider than 80 columns:"$'\n'"$wide"
    broken=$(echo "$shown" | grep -E '[[:alpha:]]-$|[[:alpha:]]‐$' || true)
    [ -z "$broken" ] || fail "a word broken at the line end:"$'\n'"$broken"
    # Searched as a here-string: grep -q stops at its first match, and a writer still feeding it
    # through a pipe would then die of SIGPIPE, which pipefail takes for a line not found.
    trimmed=$(echo "$shown" | sed 's/^ *//; s/ *$//')
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        grep -qxF -- "$(echo "$line" | sed 's/^ *//; s/ *$//')" <<<"$trimmed" ||
            fail "the example line is not shown whole: $line"
    done < <(example_lines "$page")
    version=$(sed -n 's/^\.TH [^ ]* [0-9] "[^"]*" "kormix-install \([0-9.]*\)".*/\1/p' "$page")
    date=$(sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)".*/\1/p' "$page")
    released=$(sed -n "s/^## \[$version\] - \([0-9-]*\).*/\1/p" "$root/CHANGELOG.md")
    if [ -n "$dated" ]; then
        [ -n "$version" ] && [ "$date" = "$dated" ] || fail "dated \"$date\", not \"$dated\""
    else
        [ -n "$version" ] && [ "$date" = "$released" ] ||
            fail "dated \"$date\", but CHANGELOG.md dates $version \"$released\""
    fi
done
[ $failures -eq 0 ]

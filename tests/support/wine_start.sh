#!/usr/bin/env bash
# Starts a Windows test program under Wine for ctest:  wine_start.sh WINE PROGRAM [ARGS...]
# Wine fails to start a process now and then (about once in thousands of starts), before any of
# the program runs: it ends with status 1 and has written nothing. A test program always writes
# its report, so such a start is told apart from a failed test and tried once more, and the log
# says so. The program reads no input; its output is passed on when it ends.
set -u
wine=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
start() {
    "$wine" "$@" </dev/null >"$out" 2>"$err"
}
start "$@"
status=$?
if [ "$status" -eq 1 ] && [ ! -s "$out" ]; then
    echo "note: $1 ended with status 1 and no output, as when Wine fails to start a process;" \
        "started once more (Wine said: $(head -c 300 "$err" | tr '\n' ' '))" >&2
    start "$@"
    status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"

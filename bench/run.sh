#!/usr/bin/env bash
# The benchmark of kormix-install, after a default build (cmake --preset default && cmake --build
# --preset default). It asserts nothing; it prints what it measured.
#   bench/run.sh [RUNS]     RUNS: runs of each timed command and of cat (default 301)
#   KORMIX_INSTALL=PATH bench/run.sh    measures another build of the program
#
# (a) against cat, side by side in one run (turn about, so that both see the same moments of a
#     busy machine), median wall times and their ratio, each run on a fresh sample driver in a
#     temporary folder:
#       - a whole dialogue that answers every question, piped in; cat is given the same answers;
#       - --show --json, --show, --set (two settings) and --settings (a file as --show prints it,
#         with the same two values changed), which read no answers; cat is given none either;
#     and the whole dialogue again with the driver on tmpfs, where the flush to disk costs nothing;
# (b) peak resident set of those runs, and of runs given a line of 256 MiB at the name prompt and
#     at a colour prompt;
# (c) the cost of a thousand, a hundred thousand and ten million answers that the colour prompt
#     rejects and asks again, to show that it grows linearly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-301}
bin=$root/build/default
install=${KORMIX_INSTALL:-$bin/kormix-install}
if [ ! -x "$install" ] || [ ! -x "$bin/make-sample-driver" ]; then
    echo "build first: cmake --preset default && cmake --build --preset default" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The harness is linked statically where it can be, so that it starts quickly and small.
c++ -O2 -std=c++17 -static -o "$work/measure" "$root/bench/measure.cpp" 2>/dev/null ||
    c++ -O2 -std=c++17 -o "$work/measure" "$root/bench/measure.cpp"
measure=$work/measure
cd "$work"
"$bin/make-sample-driver" sample.COM

# Name (the default), vector, resolution, AutoShade resolution, colour model (kept), command
# prompt lines; then the three colour sections with every value answered.
{
    printf '\n7A\n1\n1\n\n3\n'
    printf 'y\n7\n'
    for i in $(seq 2 21); do echo $((i % 15 + 1)); done
    echo y
    for i in $(seq 0 15); do printf '%02X\n' $(((i * 5) % 64)); done
    printf 'y\n7\n'
    for n in $(seq 1 255); do echo $((n % 16)); done
} >answers.txt
# Up to the first screen colour, the graphics area background.
printf '\n7A\n1\n1\n\n3\ny\n' >to-colour-prompt.txt

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
fresh=(--fresh sample.COM TARNWICK.COM)

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "answers: $(wc -l <answers.txt) lines, $(wc -c <answers.txt) bytes"
echo

ratio() {
    awk -v k="$(echo "$1" | field wall_ms)" -v c="$(echo "$2" | field wall_ms)" \
        'BEGIN { printf "%.2f", k / c }'
}

# One command against cat, turn about; prints the two result lines and the ratio, and leaves the
# command's line in $measured for (b).
side_by_side() {
    local label=$1 aim=$2
    shift 2
    local both
    both=$("$measure" --runs "$runs" --against cat "$@")
    measured=$(echo "$both" | sed -n 1p)
    local reference
    reference=$(echo "$both" | sed -n 2p)
    echo "    $label"
    echo "        kormix-install: $measured"
    echo "        cat:            $reference"
    echo "        ratio (median wall time): $(ratio "$measured" "$reference")${aim:+   (aim: at most $aim)}"
}

echo "(a) against cat, side by side, median of $runs runs each, driver in $work ($(df -T . | awk 'NR == 2 { print $2 }'))"
side_by_side "whole dialogue ($(wc -l <answers.txt) answers)" 1.2 \
    "${fresh[@]}" --file answers.txt -- "$install"
dialogue=$measured
side_by_side "--show --json" 1.0 --text '' -- "$install" --show --json TARNWICK.COM
show_json=$measured
side_by_side "--show" 1.0 --text '' -- "$install" --show TARNWICK.COM
show_text=$measured
side_by_side "--set vector=7B --set drawing.3=5" 1.2 \
    "${fresh[@]}" --text '' -- "$install" --set vector=7B --set drawing.3=5 TARNWICK.COM
set_run=$measured
# A settings file as --show writes it, with the same two values changed.
cp sample.COM TARNWICK.COM
"$install" --show TARNWICK.COM |
    sed -e 's/^vector=\( *\)[0-9A-F]*/vector=\17B/' -e 's/^drawing\.3=\( *\)[0-9]*/drawing.3=\15/' \
        >settings.txt
side_by_side "--settings (what --show printed, two values changed)" "" \
    "${fresh[@]}" --text '' -- "$install" --settings settings.txt TARNWICK.COM
settings_run=$measured
# The save ends with a flush to disk, which cat never makes. In memory (tmpfs) that flush costs
# nothing, so the two ratios apart show what the flush costs on the disk above.
if shm=$(mktemp -d -p /dev/shm 2>/dev/null); then
    cp sample.COM "$shm/"
    (cd "$shm" && side_by_side "whole dialogue, driver in /dev/shm" 1.2 \
        "${fresh[@]}" --file "$work/answers.txt" -- "$install")
    rm -rf "$shm"
fi
echo

big=$((256 * 1024 * 1024))
echo "(b) peak resident set (aim: at most 2048 KiB)"
echo "    whole dialogue:              $(echo "$dialogue" | field max_rss_kib) KiB"
echo "    --show --json:               $(echo "$show_json" | field max_rss_kib) KiB"
echo "    --show:                      $(echo "$show_text" | field max_rss_kib) KiB"
echo "    --set:                       $(echo "$set_run" | field max_rss_kib) KiB"
echo "    --settings:                  $(echo "$settings_run" | field max_rss_kib) KiB"
name_line=$("$measure" "${fresh[@]}" --text TARNWICK.COM --fill "$big" ' ' --text $'\n' -- "$install")
echo "    256 MiB line at the name:    $(echo "$name_line" | field max_rss_kib) KiB   ($name_line)"
colour_line=$("$measure" "${fresh[@]}" --file to-colour-prompt.txt --text 7 --fill "$big" ' ' \
    --text $'\n' -- "$install")
echo "    256 MiB line at a colour:    $(echo "$colour_line" | field max_rss_kib) KiB   ($colour_line)"
echo

echo "(c) answers rejected and asked again at the graphics area background"
for n in 1000 100000 10000000; do
    result=$("$measure" "${fresh[@]}" --file to-colour-prompt.txt --repeat "$n" $'x\n' -- "$install")
    awk -v n="$n" -v w="$(echo "$result" | field wall_ms)" -v c="$(echo "$result" | field cpu_ms)" \
        -v r="$result" 'BEGIN { printf "    %9d: wall %9.1f ms, cpu %9.1f ms, %6.1f ns per answer   (%s)\n",
                                 n, w, c, c * 1e6 / n, r }'
done

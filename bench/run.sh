#!/usr/bin/env bash
# The benchmark of kormix-install, after a default build (cmake --preset default && cmake --build
# --preset default). It asserts nothing; it prints what it measured.
#   bench/run.sh [RUNS]     RUNS: runs of the whole dialogue and of cat (default 301)
#   KORMIX_INSTALL=PATH bench/run.sh    measures another build of the program
#
# (a) a whole dialogue that answers every question, piped into kormix-install in a temporary
#     folder with a fresh sample driver, against cat of the same answers: median times and ratio;
# (b) peak resident set of that run, and of runs given a line of 256 MiB at the name prompt and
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
# A static harness keeps its own pages out of the peak resident set reported for the command.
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

echo "(a) whole dialogue, median of $runs runs, driver in $work ($(df -T . | awk 'NR == 2 { print $2 }'))"
installer=$("$measure" --runs "$runs" "${fresh[@]}" --file answers.txt -- "$install")
cat_run=$("$measure" --runs "$runs" --file answers.txt -- cat)
echo "    kormix-install: $installer"
echo "    cat:            $cat_run"
echo "    ratio (median wall time): $(ratio "$installer" "$cat_run")"
# The save ends with a flush to disk, which cat never makes. In memory (tmpfs) that flush costs
# nothing, so the two ratios apart show what the flush costs on the disk above.
if shm=$(mktemp -d -p /dev/shm 2>/dev/null); then
    cp sample.COM "$shm/"
    in_memory=$(cd "$shm" && "$measure" --runs "$runs" "${fresh[@]}" --file "$work/answers.txt" -- "$install")
    rm -rf "$shm"
    echo "    kormix-install, driver in /dev/shm: $in_memory"
    echo "    ratio (median wall time), driver in /dev/shm: $(ratio "$in_memory" "$cat_run")"
fi
echo

big=$((256 * 1024 * 1024))
echo "(b) peak resident set"
echo "    whole dialogue:              $(echo "$installer" | field max_rss_kib) KiB"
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

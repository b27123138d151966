#!/usr/bin/env bash
# The benchmark of kormix-install, after a default build (cmake --preset default && cmake --build
# --preset default). It asserts nothing; it prints what it measured.
#   bench/run.sh [RUNS]     RUNS: runs of each timed command and of each reference (default 301)
#   KORMIX_INSTALL=PATH bench/run.sh           measures another build of the program
#   KORMIX_INSTALL_DYNAMIC=PATH bench/run.sh   the dynamically linked program measured beside it
#       (by default the one in dist/kormix-install_*_amd64.deb, where the release was made)
#
# Every command, the program's and its references', runs in one fixed environment: that of
# `env -i LC_ALL=C`, the references named by their full paths, so that none of them loads a locale
# or reads a variable the others do not.
#
# (a) side by side in one run (the order going round, so that all see the same moments of a busy
#     machine), median wall times and their ratios, each run on a fresh sample driver in a
#     temporary folder:
#       - a whole dialogue that answers every question, piped in, against a durable write of the
#         same answers (dd writing them over a file in place and flushing it, as the save does);
#       - --show --json and --show, against cat of the driver file;
#       - --set (two settings), against dd rewriting the driver's first 4096 bytes in place and
#         flushing them (conv=notrunc,fdatasync): the floor of a durable rewrite in place;
#       - --settings (a file as --show prints it, with the same two values changed), against
#         that --set;
#     each with the dynamically linked program beside it where there is one; and the whole
#     dialogue again with the driver on tmpfs, where the flush to disk costs nothing; where the
#     dynamic program is measured, its --show --json against a C++ program that only starts
#     (bench/starts-only.cpp) linked as it is, the floor under the dynamic figures;
# (b) peak resident set of those runs, and of runs given a line of 256 MiB at the name prompt and
#     at a colour prompt;
# (c) the cost of a thousand, a hundred thousand and ten million answers that the colour prompt
#     rejects and asks again, to show that it grows linearly;
# (d) where Debian's tools for disk images are installed (dosfstools, mtools, fdisk), the same
#     driver inside disk images, side by side with it as a host file in one run: inside a floppy
#     image, inside a floppy image in two pieces (so that the save goes through its journal),
#     inside a 2 GiB hard-disk image (FAT32, sparse), and the round trip a user makes without
#     --image (mcopy out, the run, mcopy back); the whole dialogue, which writes the driver at
#     every run, and --show; with the peak resident set of each.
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
# Every program is measured as a copy in the temporary folder, written as an installer writes a
# file: the page cache may hold the pages of a program the linker has just written otherwise than
# those of a copy, and on this benchmark's machine such a program started some 15 % slower than a
# copy of the same bytes.
fresh_copy() {  # program, name of the copy
    cp "$1" "$work/$2"
    echo "$work/$2"
}
# The harness is linked statically where it can be, so that it starts quickly and small.
c++ -O2 -std=c++17 -static -o "$work/measure" "$root/bench/measure.cpp" 2>/dev/null ||
    c++ -O2 -std=c++17 -o "$work/measure" "$root/bench/measure.cpp"
measure=$work/measure
cd "$work"
"$bin/make-sample-driver" sample.COM
measured_program=$install
install=$(fresh_copy "$install" kormix-install)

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
# The one environment of every command measured, and the references by their full paths.
fixed=(env -i LC_ALL=C)
cat=$(command -v cat)
dd=$(command -v dd)
floor="$dd if=TARNWICK.COM of=TARNWICK.COM bs=4096 count=1 conv=notrunc,fdatasync status=none"
# The answers written over a file of their own size in place and flushed, as the save writes the
# driver: what a durable record of the dialogue's input costs.
durable_answers="$dd of=answers.out bs=65536 conv=notrunc,fdatasync status=none"
cp answers.txt answers.out

# The dynamically linked program, as the .deb holds it, beside the one measured.
dynamic=${KORMIX_INSTALL_DYNAMIC:-}
if [ -z "$dynamic" ]; then
    deb=$(ls "$root"/dist/kormix-install_*_amd64.deb 2>/dev/null | head -1 || true)
    if [ -n "$deb" ]; then
        dpkg-deb -x "$deb" "$work/deb"
        dynamic=$work/deb/usr/bin/kormix-install
    fi
fi
[ -z "$dynamic" ] || dynamic=$(fresh_copy "$dynamic" kormix-install-dynamic)

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "measured: $measured_program ($(file -b "$install" | grep -o 'static-pie linked\|dynamically linked\|statically linked'), a copy in the temporary folder)"
[ -z "$dynamic" ] || echo "beside it: $dynamic ($(file -b "$dynamic" | grep -o 'static-pie linked\|dynamically linked\|statically linked'))"
echo "answers: $(wc -l <answers.txt) lines, $(wc -c <answers.txt) bytes"
echo "every command run as: ${fixed[*]} COMMAND (references: $cat, $dd)"
echo

ratio() {
    awk -v k="$(echo "$1" | field wall_ms)" -v c="$(echo "$2" | field wall_ms)" \
        'BEGIN { printf "%.2f", k / c }'
}

# One command against its reference, and the dynamically linked program's same command against
# the same reference where there is one; all in one run. Prints the lines and the ratios and
# leaves the command's line in $measured and the dynamic one's in $measured_dynamic for (b).
#   side_by_side LABEL AIM REFERENCE-NAME REFERENCE MEASURE-INPUT... -- ARGS...
side_by_side() {
    local label=$1 aim=$2 reference_name=$3 reference=$4
    shift 4
    local inputs=()
    while [ "$1" != -- ]; do inputs+=("$1"); shift; done
    shift
    local against=(--against "$reference")
    [ -z "$dynamic" ] || against+=(--against "$dynamic $*")
    local lines
    lines=$("${fixed[@]}" "$measure" --runs "$runs" "${fresh[@]}" "${against[@]}" "${inputs[@]}" -- \
        "$install" "$@")
    measured=$(echo "$lines" | sed -n 1p)
    local reference_line
    reference_line=$(echo "$lines" | sed -n 2p)
    measured_dynamic=$(echo "$lines" | sed -n 3p)
    echo "    $label"
    printf '        %-16s %s\n' "kormix-install:" "$measured" "$reference_name:" "$reference_line"
    [ -z "$dynamic" ] || printf '        %-16s %s\n' "dynamic:" "$measured_dynamic"
    echo "        ratio (median wall time) to $reference_name: $(ratio "$measured" "$reference_line")${aim:+   (aim: at most $aim)}${dynamic:+; dynamic: $(ratio "$measured_dynamic" "$reference_line")}"
}

echo "(a) side by side, median of $runs runs each, driver in $work ($(df -T . | awk 'NR == 2 { print $2 }'))"
side_by_side "whole dialogue ($(wc -l <answers.txt) answers)" 1.2 "the durable write" \
    "$durable_answers" --file answers.txt --
dialogue=$measured dialogue_dynamic=$measured_dynamic
side_by_side "--show --json" 1.1 "cat of the driver" "$cat TARNWICK.COM" --text '' -- \
    --show --json TARNWICK.COM
show_json=$measured show_json_dynamic=$measured_dynamic
side_by_side "--show" 1.1 "cat of the driver" "$cat TARNWICK.COM" --text '' -- --show TARNWICK.COM
show_text=$measured show_text_dynamic=$measured_dynamic
side_by_side "--set vector=7B --set drawing.3=5" 1.2 "dd" "$floor" --text '' -- \
    --set vector=7B --set drawing.3=5 TARNWICK.COM
set_run=$measured set_dynamic=$measured_dynamic
# A settings file as --show writes it, with the same two values changed.
cp sample.COM TARNWICK.COM
"$install" --show TARNWICK.COM |
    sed -e 's/^vector=\( *\)[0-9A-F]*/vector=\17B/' -e 's/^drawing\.3=\( *\)[0-9]*/drawing.3=\15/' \
        >settings.txt
side_by_side "--settings (what --show printed, two values changed)" 1.2 "the same --set" \
    "$install --set vector=7B --set drawing.3=5 TARNWICK.COM" --text '' -- \
    --settings settings.txt TARNWICK.COM
settings_run=$measured settings_dynamic=$measured_dynamic
# The save ends with a flush to disk, which cat never makes. In memory (tmpfs) that flush costs
# nothing, so the two ratios apart show what the flush costs on the disk above.
if shm=$(mktemp -d -p /dev/shm 2>/dev/null); then
    cp sample.COM answers.out "$shm/"
    (cd "$shm" && side_by_side "whole dialogue, driver and answers in /dev/shm" 1.2 \
        "the durable write" "$durable_answers" --file "$work/answers.txt" --)
    rm -rf "$shm"
fi
# What a dynamically linked C++ program costs before it does anything: the loader binding the
# shared C++ library's own symbols at every start. Linked with the .deb's flags, and measured
# against the dynamic program's --show --json, whose aim it is the floor of.
if [ -n "$dynamic" ] &&
    c++ -O2 -fPIE -pie -Wl,-z,relro,-z,now -o "$work/starts-only.linked" "$root/bench/starts-only.cpp"; then
    starts_only=$(fresh_copy "$work/starts-only.linked" starts-only)
    lines=$("${fixed[@]}" "$measure" --runs "$runs" "${fresh[@]}" --against "$starts_only" \
        --against "$cat TARNWICK.COM" --text '' -- "$dynamic" --show --json TARNWICK.COM)
    echo "    the dynamic program's --show --json against a C++ program that only starts, linked as it is"
    printf '        %-16s %s\n' "dynamic:" "$(echo "$lines" | sed -n 1p)" "starts-only:" \
        "$(echo "$lines" | sed -n 2p)" "cat:" "$(echo "$lines" | sed -n 3p)"
    echo "        ratio (median wall time) to starts-only: $(ratio "$(echo "$lines" | sed -n 1p)" "$(echo "$lines" | sed -n 2p)")   (aim: at most 1.3); starts-only to cat: $(ratio "$(echo "$lines" | sed -n 2p)" "$(echo "$lines" | sed -n 3p)")"
fi
echo

big=$((256 * 1024 * 1024))
rss() {  # label, then the lines of the program and of the dynamic one
    printf '    %-29s %s KiB' "$1" "$(echo "$2" | field max_rss_kib)"
    [ -z "$dynamic" ] || printf '   (dynamic: %s KiB)' "$(echo "$3" | field max_rss_kib)"
    echo
}
echo "(b) peak resident set (aim: at most 2048 KiB)"
rss "whole dialogue:" "$dialogue" "$dialogue_dynamic"
rss "--show --json:" "$show_json" "$show_json_dynamic"
rss "--show:" "$show_text" "$show_text_dynamic"
rss "--set:" "$set_run" "$set_dynamic"
rss "--settings:" "$settings_run" "$settings_dynamic"
name_line=$("${fixed[@]}" "$measure" "${fresh[@]}" --text TARNWICK.COM --fill "$big" ' ' --text $'\n' -- "$install")
echo "    256 MiB line at the name:    $(echo "$name_line" | field max_rss_kib) KiB   ($name_line)"
colour_line=$("${fixed[@]}" "$measure" "${fresh[@]}" --file to-colour-prompt.txt --text 7 --fill "$big" ' ' \
    --text $'\n' -- "$install")
echo "    256 MiB line at a colour:    $(echo "$colour_line" | field max_rss_kib) KiB   ($colour_line)"
echo

echo "(c) answers rejected and asked again at the graphics area background"
for n in 1000 100000 10000000; do
    result=$("${fixed[@]}" "$measure" "${fresh[@]}" --file to-colour-prompt.txt --repeat "$n" $'x\n' -- "$install")
    awk -v n="$n" -v w="$(echo "$result" | field wall_ms)" -v c="$(echo "$result" | field cpu_ms)" \
        -v r="$result" 'BEGIN { printf "    %9d: wall %9.1f ms, cpu %9.1f ms, %6.1f ns per answer   (%s)\n",
                                 n, w, c, c * 1e6 / n, r }'
done
echo

# (d) The driver inside disk images.
mkfs_fat=$(command -v mkfs.fat || ls /usr/sbin/mkfs.fat /sbin/mkfs.fat 2>/dev/null | head -1 || true)
sfdisk=$(command -v sfdisk || ls /usr/sbin/sfdisk /sbin/sfdisk 2>/dev/null | head -1 || true)
if [ -z "$mkfs_fat" ] || [ -z "$sfdisk" ] || ! command -v mcopy >/dev/null 2>&1; then
    echo "(d) left out: mkfs.fat, sfdisk and mcopy are needed (dosfstools, fdisk, mtools)"
    exit 0
fi
export MTOOLS_SKIP_CHECK=1
cp sample.COM TARNWICK.COM
"$mkfs_fat" -C -F 12 floppy.img 1440 >/dev/null
mcopy -i floppy.img TARNWICK.COM ::TARNWICK.COM
# Six clusters freed before a file that stays: the driver's first 4096 bytes in two places.
"$mkfs_fat" -C -F 12 pieces.img 1440 >/dev/null
head -c 3072 /dev/zero >gap.bin
mcopy -i pieces.img gap.bin ::GAP.BIN
mcopy -i pieces.img sample.COM ::KEEP.BIN
mdel -i pieces.img ::GAP.BIN
mcopy -i pieces.img TARNWICK.COM ::TARNWICK.COM
truncate -s 2G disk.img
printf 'label: dos\n2048,,0c\n' | "$sfdisk" --quiet disk.img
"$mkfs_fat" -F 32 --offset 2048 disk.img $(((2 * 1024 * 1024 - 1024))) >/dev/null
mcopy -i disk.img@@1048576 TARNWICK.COM ::TARNWICK.COM
mkdir -p trip
cat >trip.sh <<EOF
#!/bin/sh
mcopy -n -i floppy.img ::TARNWICK.COM trip/TARNWICK.COM && (cd trip && "$install" >/dev/null) &&
    mcopy -o -i floppy.img trip/TARNWICK.COM ::TARNWICK.COM
EOF
echo "(d) the driver inside disk images, median of $runs runs each, one run side by side: the host"
echo "    file, a floppy image (1.44 MB FAT12), the same with the driver in two pieces, a 2 GiB"
echo "    hard-disk image (FAT32, $(du -h disk.img | cut -f1) on the disk), the round trip through mcopy"
images() {  # label, INPUT... -- ARGS (after the program's name, before the image's options)
    local label=$1
    shift
    local inputs=()
    while [ "$1" != -- ]; do inputs+=("$1"); shift; done
    shift
    local against=(--against "$install --image floppy.img $*"
                   --against "$install --image pieces.img $*"
                   --against "$install --image disk.img $*")
    [ "$label" != "whole dialogue" ] || against+=(--against "sh trip.sh")
    local lines
    lines=$("$measure" --runs "$runs" "${against[@]}" "${inputs[@]}" -- "$install" "$@")
    local names=("host file:" "floppy image:" "in two pieces:" "2 GiB image:" "mcopy round trip:")
    echo "    $label"
    local i=1
    while [ $i -le "$(echo "$lines" | wc -l)" ]; do
        printf '        %-18s %s\n' "${names[$((i - 1))]}" "$(echo "$lines" | sed -n ${i}p)"
        i=$((i + 1))
    done
    local host floppy pieces large
    host=$(echo "$lines" | sed -n 1p)
    floppy=$(echo "$lines" | sed -n 2p)
    pieces=$(echo "$lines" | sed -n 3p)
    large=$(echo "$lines" | sed -n 4p)
    echo "        ratios (median wall time): floppy image to host file $(ratio "$floppy" "$host") (aim: at most 1.2);"
    echo "        2 GiB image to floppy image $(ratio "$large" "$floppy") (aim: at most 1.1); in two pieces to one $(ratio "$pieces" "$floppy")"
    if [ "$label" = "whole dialogue" ]; then
        echo "        round trip to floppy image $(ratio "$(echo "$lines" | sed -n 5p)" "$floppy")"
    fi
}
images "whole dialogue" --file answers.txt --
images "--show" --text '' -- --show
rm -f disk.img

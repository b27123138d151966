#!/usr/bin/env bash
# Makes docs/screen.svg, the picture of the PC screen at the end of a typical run on the sample
# driver, with the binaries of the default build. Runs from any folder; the run itself happens
# in the scratch folder build/picture, and docs/screen.svg is written only when it succeeded.
#
# Answers: the default name, the vector kept, 800 x 600, 640 x 400 for rendering, the colour
# model kept, 3 command prompt lines, and no to the three colour questions.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$source_dir/build/default"
sample="$build/make-sample-driver"
sim="$build/tools/sim/kormix-install-sim"

for program in "$sample" "$sim"; do
    if [ ! -x "$program" ]; then
        echo "make-screen-picture: $program is missing; build first:" >&2
        echo "  cmake --preset default && cmake --build --preset default" >&2
        exit 1
    fi
done

scratch="$source_dir/build/picture"
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
"$sample" TARNWICK.COM
printf '\n\n5\n2\n\n3\nN\nN\nN\n' | "$sim" --screenshot screen.svg > transcript.txt

cp screen.svg "$source_dir/docs/screen.svg"
echo "Wrote $source_dir/docs/screen.svg (the run's transcript: $scratch/transcript.txt)"

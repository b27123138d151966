#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 60). Any finding (a crash,
# undefined behaviour, a leak, a broken promise, an input that takes over 10 s) fails the script
# and leaves the input that shows it under build/fuzz/artifacts/.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}"
cmake --build build/fuzz

mkdir -p build/fuzz/artifacts
status=0
for target in installation_run stream_input settings_file; do
    # New inputs collect in the build tree; the committed seeds are only read.
    work=build/fuzz/corpus/$target
    mkdir -p "$work"
    echo "== fuzz_$target for ${seconds}s"
    if ! build/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=16384 -timeout=10 \
            -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/"$target"- \
            -dict=fuzz/dialogue.dict "$work" fuzz/corpus/$target; then
        echo "fuzz_$target: finding, see build/fuzz/artifacts/" >&2
        status=1
    fi
done
exit $status

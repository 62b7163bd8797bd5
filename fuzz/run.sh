#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
#   fuzz/run.sh                  every fuzz/*.cpp for 60 s each
#   fuzz/run.sh -t 300 records   one target for 5 minutes
# Inputs that reach new code are merged into fuzz/corpus/<name>/ (replayed by the unit tests);
# a failing input is saved as fuzz/artifacts/<name>/crash-* and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

secs=${FUZZ_SECONDS:-60}
if [ "${1:-}" = "-t" ]; then secs=$2; shift 2; fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

BUILD=${ZV_FUZZ_BUILD_DIR:-build-fuzz}
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZV_FUZZ=ON -DZV_TESTS=OFF -DCMAKE_CXX_FLAGS="-include $PWD/fuzz/compat/source_location.h" >/dev/null
cmake --build "$BUILD" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in "${targets[@]}"; do
    corpus=fuzz/corpus/$t
    scratch=$(mktemp -d)
    mkdir -p "$corpus" "fuzz/artifacts/$t"
    echo "== $t: ${secs}s"
    if ! "$BUILD/fuzz_$t" "$scratch" "$corpus" -max_total_time="$secs" -max_len=16384 \
        -artifact_prefix="fuzz/artifacts/$t/" -print_final_stats=1 2>"$scratch.log"; then
        tail -40 "$scratch.log"
        echo "== $t: FAILED (input saved in fuzz/artifacts/$t/)"
        status=1
    else
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch.log" || true
        # Keep only the new inputs that add coverage.
        "$BUILD/fuzz_$t" -merge=1 "$corpus" "$scratch" 2>/dev/null >/dev/null || true
        echo "== $t: ok, $(ls "$corpus" | wc -l) inputs in $corpus"
    fi
    rm -rf "$scratch" "$scratch.log"
    rmdir "fuzz/artifacts/$t" 2>/dev/null || true
done
rmdir fuzz/artifacts 2>/dev/null || true
exit $status

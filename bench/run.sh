#!/usr/bin/env bash
# Runs every benchmark on an optimised build without sanitizers (build-bench/, or the
# directory ZV_BENCH_BUILD_DIR names, relative or absolute): each
# bench/<name>.cpp program (bench_<name>) and each bench/<name>.py script, or only those
# named:  bench/run.sh [name ...]
# Never part of the test command. See bench/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${ZV_BENCH_BUILD_DIR:-build-bench}
# Any build directory, relative to the repository or absolute.
case "$BUILD" in /*) ;; *) BUILD="$PWD/$BUILD" ;; esac
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BENCH=ON -DZV_TESTS=OFF >/dev/null

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in bench/*.cpp bench/*.py; do [ -e "$f" ] && names+=("$(basename "${f%.*}")"); done
fi
targets=(doordir zavvote-db)  # the inspector checks the multi-node runs
for n in "${names[@]}"; do [ -e "bench/$n.cpp" ] && targets+=("bench_$n"); done
cmake --build "$BUILD" --target "${targets[@]}"

export ZAVVOTE_BUILD_DIR="$BUILD"
status=0
for n in "${names[@]}"; do
    echo "== $n"
    if [ -e "bench/$n.cpp" ]; then
        "$BUILD/bench/bench_$n" || status=1
    elif [ -e "bench/$n.py" ]; then
        /usr/bin/python3 "bench/$n.py" || status=1
    else
        echo "no benchmark named $n" >&2
        status=1
    fi
done
exit $status

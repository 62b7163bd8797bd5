#!/usr/bin/env bash
# Builds the door and starts a local session (/L) in this terminal on the shipped door directory.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF >/dev/null
cmake --build build
cd build/door && exec ./zavvote /L "$@"

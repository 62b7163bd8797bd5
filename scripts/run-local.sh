#!/usr/bin/env bash
# Builds the door and starts a local session (/L) in this terminal, in a door directory of
# its own: build/local-door/, made once from the build by zavvote-config --new-door. Test
# votes, the log and the test caller stay there; build/door/ stays the template as built.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages cmake:cmake ninja-build:ninja g++:g++

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TESTS=OFF >/dev/null
cmake --build build
door="$PWD/build/local-door"
if [ ! -e "$door/VADEVOZ.CFG" ] || [ ! -e "$door/zavvote" ]; then
    # --force mends a directory left without its configuration or link; votes stay.
    build/zavvote-config --new-door "$door" --force >/dev/null
    echo "Made $door for local sessions." >&2
fi
cd "$door" && exec ./zavvote /L "$@"

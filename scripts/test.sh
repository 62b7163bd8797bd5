#!/usr/bin/env bash
# Installs what the tests need (as root, on Debian), builds with the sanitizers and runs every
# test: the unit tests (with the fuzz corpus replay) and the whole-program scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
for pkg in cmake ninja-build g++ libgtest-dev libgmock-dev python3-pyte python3-pytest socat strace telnet tmux; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
    else
        echo "missing packages: ${need[*]} (run as root to install them)" >&2
        exit 1
    fi
fi

BUILD=${ZV_BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export ZAVVOTE_BUILD_DIR="$PWD/$BUILD"
status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" || status=1
/usr/bin/python3 -m pytest -q tests/screen || status=1
exit $status

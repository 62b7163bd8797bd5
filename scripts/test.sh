#!/usr/bin/env bash
# Installs what the tests need (as root, on Debian; without root it prints the apt-get line to
# run and stops), builds with the sanitizers and runs every
# test: the unit tests (with the fuzz corpus replay) and the whole-program scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
# The build, the scenarios (pyte, pytest, socat, strace, telnet, tmux), and the install scenarios
# (manual pages through man-db, the Debian package through dpkg-dev, the log rotation example
# through logrotate).
need_packages cmake:cmake ninja-build:ninja g++:g++ libgtest-dev libgmock-dev python3-pyte python3-pytest socat \
    strace telnet tmux man-db groff-base dpkg-dev logrotate

BUILD=${ZV_BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export ZAVVOTE_BUILD_DIR="$PWD/$BUILD"
status=0
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" || status=1
/usr/bin/python3 -m pytest -q tests/screen || status=1
exit $status

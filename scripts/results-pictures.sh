#!/usr/bin/env bash
# Pictures of the results export, to look at before putting it on a board or a web site:
# the web page as a phone (412 px wide) and a desktop browser show it, taken with headless
# Chromium (Debian package chromium), and the ANSI bulletin drawn with ansilove (package
# ansilove) as a BBS terminal shows it.
#
#   scripts/results-pictures.sh [DOOR_DIRECTORY] [OUTPUT_DIRECTORY]
#
# DOOR_DIRECTORY defaults to a fresh copy of the test fixture (tests/screen/results_fixture.py),
# OUTPUT_DIRECTORY to build/results-pictures. zavvote-db is taken from $ZAVVOTE_BUILD_DIR, else
# build/, else build-test/, else PATH.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$repo/build/results-pictures}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

tool=""
for d in "${ZAVVOTE_BUILD_DIR:-}" "$repo/build" "$repo/build-test"; do
    if [ -n "$d" ] && [ -x "$d/zavvote-db" ]; then tool="$d/zavvote-db"; break; fi
done
[ -n "$tool" ] || tool="$(command -v zavvote-db || true)"
[ -n "$tool" ] || { echo "zavvote-db is not built" >&2; exit 1; }

door="${1:-}"
if [ -z "$door" ]; then
    door="$(mktemp -d)"
    trap 'rm -rf "$door"' EXIT
    python3 "$repo/tests/screen/results_fixture.py" "$door"
fi

# The damaged-database exit status 1 still leaves a whole export.
"$tool" results --format html --output "$out/results.html" "$door" || [ $? -eq 1 ]
"$tool" results --format ansi --output "$out/results.ans" "$door" || [ $? -eq 1 ]

browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -n "$browser" ]; then
    for size in 412,1400 1024,1200; do
        profile="$(mktemp -d)"
        "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
            --user-data-dir="$profile" --window-size="$size" \
            --screenshot="$out/results-${size%%,*}px.png" "file://$out/results.html" \
            >/dev/null 2>&1
        rm -rf "$profile"
    done
    echo "web page: $out/results-412px.png $out/results-1024px.png"
else
    echo "chromium is not installed: no picture of the web page (apt-get install chromium)" >&2
fi

if command -v ansilove >/dev/null; then
    ansilove -q -o "$out/results.ans.png" "$out/results.ans"
    echo "bulletin: $out/results.ans.png"
else
    echo "ansilove is not installed: no picture of the bulletin (apt-get install ansilove)" >&2
fi

#!/usr/bin/env bash
# Builds the fuzz target with clang, ASan and UBSan, and fuzzes the client
# list for the given number of seconds (default 60), seeded with real captures
# and the stand-in's desktops. Findings are written to the fuzz build's
# findings/ (build-fuzz/findings/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=$(cmake/build-folder fuzz)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "$build/corpus" "$build/findings"
"$build/fuzz/fuzz_clients" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/" \
    "$build/corpus" tests/fixtures standin/desktops

#!/usr/bin/env bash
# Fuzzes the readers with AddressSanitizer and UndefinedBehaviorSanitizer: arbitrary bytes as a
# data file through the scan and the price reading, then as a table through the CSV import.
# Usage: bash scripts/fuzz.sh [SECONDS EACH]
# New inputs that reach new code go to build-fuzz/corpus and build-fuzz/csv-corpus; the seeds
# stay in tests/fuzz/corpus and tests/fuzz/csv-corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
dauer=${1:-600}
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORV_FUZZ=ON -DORV_BUILD_GUI=OFF -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_katalog fuzz_csv
mkdir -p build-fuzz/corpus build-fuzz/csv-corpus
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/tests/fuzz/fuzz_katalog -max_total_time="$dauer" \
    -timeout=10 -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    build-fuzz/corpus tests/fuzz/corpus
ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/tests/fuzz/fuzz_csv -max_total_time="$dauer" \
    -timeout=10 -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 \
    build-fuzz/csv-corpus tests/fuzz/csv-corpus

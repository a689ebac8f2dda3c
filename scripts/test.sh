#!/usr/bin/env bash
# Builds ORV and runs every test: all tests in build/, then the core tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, then the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON -DORV_BUILD_GUI=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -L core

# The Debian package: built, validated (lintian, desktop entry, AppStream) and its programs run.
bash scripts/package.sh

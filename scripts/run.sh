#!/usr/bin/env bash
# Builds ORV and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# From its own folder, where the built handbook ORV.chm lies: help looks in the current folder.
cd build
exec ./orv "$@"

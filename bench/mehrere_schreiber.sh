#!/usr/bin/env bash
# The several-writers test at length: 8 processes append 500 records each while 2 compact the
# file and 2 write a record in place; RUNS times in a row (default 20).
#   bash bench/mehrere_schreiber.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
laeufe=${1:-20}
for i in $(seq "$laeufe"); do
    ORV_JE_SCHREIBER=500 QT_QPA_PLATFORM=offscreen ./build/tests/tst_mehrere_schreiber gleichzeitig \
        | grep -q 'Totals: 3 passed, 0 failed' || { echo "run $i failed" >&2; exit 1; }
    echo "run $i: every record there exactly once"
done

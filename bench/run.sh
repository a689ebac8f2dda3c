#!/usr/bin/env bash
# Runs the benchmark: builds ORV, generates the data files once (10,000, 100,000, 1,000,000 and
# 5,000,000 records, the last the most a data file can hold, about 2.1 GB), measures each size
# in a process of its own beside the anchors (cat, grep, ripgrep, SQLite on the same records),
# clocks the real window through X with the accessibility bridge on, and writes
# docs/benchmark.tsv, docs/benchmark.md and docs/benchmark.png. ORV_BENCH_DIR chooses where the
# generated files go.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh sqlite3 gnuplot-nox ripgrep libxdamage-dev libxtst-dev dbus \
    at-spi2-core
bash scripts/build.sh >/dev/null

arbeit=${ORV_BENCH_DIR:-/tmp/orv-bench}
mkdir -p "$arbeit" docs
tsv=docs/benchmark.tsv
: > "$tsv"
for n in 10000 100000 1000000 5000000; do
    if [ "$n" -eq 5000000 ] && [ ! -f "$arbeit/bench-$n.orb" ]; then
        # The file, its SQLite copy, the copy for compaction and the CSV export at once.
        frei=$(df -Pk "$arbeit" | awk 'NR == 2 { print int($4 / 1048576) }')
        if [ "$frei" -lt 10 ]; then
            zeile="5,000,000 records skipped: they need about 10 GB in $arbeit, $frei GB are free."
            echo "$zeile" >&2
            printf '0\tskip\t%s\n' "$zeile" >> "$tsv"
            continue
        fi
    fi
    echo "measuring $n records ..." >&2
    ./build/orv_bench "$n" "$arbeit" 2>/dev/null | tee -a "$tsv"
    if [ "$n" -ge 1000000 ]; then
        echo "measuring $n records through X ..." >&2
        bash bench/x_messung.sh "$n" "$arbeit/bench-$n.orb" 5 | tee -a "$tsv"
    fi
done
bash bench/report.sh "$tsv" docs/benchmark.md docs/benchmark.png
cat docs/benchmark.md

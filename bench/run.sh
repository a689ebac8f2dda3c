#!/usr/bin/env bash
# Runs the benchmark: builds ORV, generates the data files once (10,000, 100,000 and 1,000,000
# records, about 450 MB in all with their SQLite copies), measures each size in a process of its
# own, and writes docs/benchmark.tsv, docs/benchmark.md and docs/benchmark.png.
# ORV_BENCH_DIR chooses where the generated files go.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
for p in sqlite3 gnuplot-nox; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sqlite3 gnuplot-nox
        break
    fi
done
bash scripts/build.sh >/dev/null

arbeit=${ORV_BENCH_DIR:-/tmp/orv-bench}
mkdir -p "$arbeit" docs
tsv=docs/benchmark.tsv
: > "$tsv"
for n in 10000 100000 1000000; do
    echo "measuring $n records ..." >&2
    ./build/orv_bench "$n" "$arbeit" 2>/dev/null | tee -a "$tsv"
done
bash bench/report.sh "$tsv" docs/benchmark.md docs/benchmark.png
cat docs/benchmark.md

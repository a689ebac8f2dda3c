#!/usr/bin/env bash
# Runs the benchmark: builds ORV, generates the data files once (10,000, 100,000, 1,000,000 and
# 5,000,000 records, the last the most a data file can hold, about 2.1 GB), measures each size
# in a process of its own beside the anchors (cat, grep, ripgrep, SQLite on the same records),
# clocks the real window through X with the accessibility bridge on, and writes
# docs/benchmark.tsv, docs/benchmark.md and docs/benchmark.png. ORV_BENCH_DIR chooses where the
# generated files go.
#
#   bash bench/run.sh [--vorher COMMIT]
#
# --vorher COMMIT builds that commit's benchmark in a work tree of its own and measures it on the
# same files right after this one, so that a regression shows as a ratio of one run.
# The run notes the load average and cat's time on the largest file at its start and at its end:
# on a shared machine a loaded run flatters every ratio, and the report marks such a run noisy.
set -euo pipefail
cd "$(dirname "$0")/.."
vorher=""
while [ $# -gt 0 ]; do
    case $1 in
        --vorher) vorher=$2; shift 2 ;;
        *) echo "usage: bash bench/run.sh [--vorher COMMIT]" >&2; exit 2 ;;
    esac
done
bash scripts/install-deps.sh sqlite3 gnuplot-nox ripgrep time libxdamage-dev libxtst-dev dbus \
    at-spi2-core
bash scripts/build.sh >/dev/null

arbeit=${ORV_BENCH_DIR:-/tmp/orv-bench}
mkdir -p "$arbeit" docs
tsv=docs/benchmark.tsv
: > "$tsv"

if [ -n "$vorher" ]; then
    # The commit before, built from a work tree outside this one; only its benchmark is needed.
    vq="$arbeit/vorher-quelle" vb="$arbeit/vorher-bau"
    git worktree remove --force "$vq" 2>/dev/null || rm -rf "$vq"
    git worktree add --detach "$vq" "$vorher" >/dev/null
    cmake -S "$vq" -B "$vb" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_BUILD_TESTS=OFF \
        >/dev/null
    cmake --build "$vb" --target orv_bench >/dev/null
    printf '0\tvorher_commit\t%s\n' "$(git rev-parse --short "$vorher")" >> "$tsv"
fi

# The machine's state: load average, and cat of the largest data file there is at the start (the
# same file at the end), at start and end. On a first run there is none yet: the report says so.
zustandsdatei=$(ls -S "$arbeit"/bench-*.orb 2>/dev/null | head -n1 || true)
zustand() {
    local wann=$1 last datei=$zustandsdatei t i
    # The one-minute load average still carries the build's or the run's own work for a minute
    # or two; a machine with nothing else to do settles below 0.5 within three minutes, a
    # loaded one does not. The lowest value seen is what is recorded.
    last=$(cut -d' ' -f1 /proc/loadavg)
    for i in $(seq 18); do
        awk -v l="$last" 'BEGIN { exit !(l <= 0.5) }' && break
        sleep 10
        last=$(awk -v l="$last" '{ print ($1 < l ? $1 : l) }' /proc/loadavg)
    done
    printf '0\tload_%s\t%s\n' "$wann" "$last" >> "$tsv"
    [ -n "$datei" ] || return 0
    cat "$datei" > /dev/null
    t=$(for i in 1 2 3 4 5; do
        s=$(date +%s%N); cat "$datei" > /dev/null; e=$(date +%s%N)
        echo $(( e - s ))
    done | sort -n | sed -n 3p)
    printf '0\tcat_%s\t%s\t%s\n' "$wann" "$(awk -v t="$t" 'BEGIN { printf "%.4f", t / 1e9 }')" \
        "$(basename "$datei")" >> "$tsv"
}
zustand start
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
    if [ -n "$vorher" ] && [ "$n" -le 1000000 ]; then
        echo "measuring $n records with $vorher ..." >&2
        "$vb/orv_bench" "$n" "$arbeit" 2>/dev/null |
            awk -F'\t' -v OFS='\t' '$2 ~ /^(orv_|kartei_|peak_mb)/ { $2 = "vorher_" $2; print }' |
            tee -a "$tsv"
    fi
    if [ "$n" -ge 1000000 ]; then
        echo "measuring $n records through X ..." >&2
        bash bench/x_messung.sh "$n" "$arbeit/bench-$n.orb" 5 | tee -a "$tsv"
    fi
done
zustand end
if [ -n "$vorher" ]; then
    git worktree remove --force "$vq" 2>/dev/null || true
fi
bash bench/report.sh "$tsv" docs/benchmark.md docs/benchmark.png
cat docs/benchmark.md

#!/usr/bin/env bash
# Turns the benchmark's tab-separated figures into a Markdown table with the ratios of one run
# and a plot of time against records.
set -euo pipefail
tsv=$1 md=$2 png=$3

awk -F'\t' '
{ v[$1 "," $2] = $3; lo[$1 "," $2] = $4; hi[$1 "," $2] = $5; names[$2] = 1 }
function f(x) { return sprintf("%.3f", x) }
function r(x) { return sprintf("%.2f", x) }
function ok(b) { return b ? "yes" : "**no**" }
END {
    M = 1000000; K = 100000
    split("orv_open orv_search_tenth orv_search_none orv_category orv_save orv_compact kartei_csv kartei_export cat grep grep_a cp_sync sqlite_like sqlite_distinct sqlite_order", order, " ")
    print "## Benchmark: medians in seconds, one run"
    print ""
    print "| measure | 10,000 | 100,000 | 1,000,000 | min – max at 1,000,000 |"
    print "|---|---:|---:|---:|---:|"
    for (i = 1; i <= 15; i++) {
        k = order[i]
        printf "| %s | %s | %s | %s | %s – %s |\n", k, f(v["10000," k]), f(v[K "," k]), f(v[M "," k]), f(lo[M "," k]), f(hi[M "," k])
    }
    printf "| peak memory (MB) | %.0f | %.0f | %.0f | |\n", v["10000,peak_mb"], v[K ",peak_mb"], v[M ",peak_mb"]
    printf "| data file (MB) | %.0f | %.0f | %.0f | |\n", v["10000,file_mb"], v[K ",file_mb"], v[M ",file_mb"]
    print ""
    printf "The search that finds about a tenth listed %d of 1,000,000 records.\n\n", v[M ",tenth_hits"]
    print "## Goals at 1,000,000 records (ratios from the same run)"
    print ""
    print "| goal | figure | limit | holds |"
    print "|---|---:|---:|---|"
    g = v[M ",grep"]
    x = v[M ",orv_open"] / g;          printf "| open / grep full pass | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5)
    x = v[M ",orv_search_tenth"] / g;  printf "| search (a tenth found) / grep | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_search_none"] / g;   printf "| search (nothing found) / grep | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_category"] / g;      printf "| category / grep | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_save"] - v[M ",orv_open"]; printf "| save − open (s) | %s | 0.100 | %s |\n", f(x), ok(x <= 0.1)
    x = v[M ",orv_compact"] / v[M ",cp_sync"]; printf "| compaction / (cp && sync) | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5)
    x = v[M ",kartei_csv"] / v[M ",grep_a"]; printf "| orv-kartei liste --format csv / LC_ALL=C grep -a | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5)
    x = v[M ",kartei_export"] / v[M ",grep_a"]; printf "| orv-kartei export (CSV file, safe write) / LC_ALL=C grep -a | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5)
    worst = 0; which = ""
    split("orv_open orv_search_tenth orv_search_none orv_category orv_save orv_compact", own, " ")
    for (i = 1; i <= 6; i++) { x = v[M "," own[i]] / v[K "," own[i]]; if (x > worst) { worst = x; which = own[i] } }
    printf "| growth 100,000 → 1,000,000 (worst: %s) | %s | 12 | %s |\n", which, r(worst), ok(worst <= 12)
    x = v[M ",peak_mb"] - v[M ",file_mb"]; printf "| peak memory − file size (MB) | %.0f | 300 | %s |\n", x, ok(x <= 300)
    x = v[M ",orv_search_tenth"] / v[M ",sqlite_like"]; printf "| search / SQLite LIKE over 8 columns | %s | 1.0 | %s |\n", r(x), ok(x < 1)
    x = v[M ",orv_category"] / v[M ",sqlite_distinct"]; printf "| category / SQLite SELECT DISTINCT | %s | 1.0 | %s |\n", r(x), ok(x < 1)
    x = v[M ",orv_open"] / v[M ",sqlite_order"]; printf "| open / SQLite ORDER BY object | %s | 1.0 | %s |\n", r(x), ok(x < 1)
}' "$tsv" > "$md"

dat=$(mktemp)
awk -F'\t' '{ v[$1 "," $2] = $3 } END {
    split("10000 100000 1000000", n, " ")
    for (i = 1; i <= 3; i++) { s = n[i]
        print s, v[s ",orv_open"], v[s ",orv_search_tenth"], v[s ",orv_category"], v[s ",grep"], v[s ",sqlite_like"], v[s ",sqlite_order"], v[s ",orv_compact"], v[s ",cp_sync"] }
}' "$tsv" > "$dat"
gnuplot <<GP
set terminal pngcairo size 900,560 font "Sans,10" noenhanced
set output "$png"
set logscale xy
set xlabel "records in the data file"
set ylabel "seconds (median)"
set key top left
set grid
set title "ORV beside grep and SQLite on the same files"
plot "$dat" using 1:2 with linespoints lw 2 title "ORV open (list, tree, total shown)", \
     "$dat" using 1:3 with linespoints lw 2 title "ORV search (a tenth found)", \
     "$dat" using 1:4 with linespoints lw 2 title "ORV category", \
     "$dat" using 1:8 with linespoints lw 2 title "ORV compaction", \
     "$dat" using 1:5 with linespoints dt 2 title "grep -c -F -i (full pass)", \
     "$dat" using 1:9 with linespoints dt 2 title "cp && sync", \
     "$dat" using 1:6 with linespoints dt 3 title "SQLite LIKE over 8 columns", \
     "$dat" using 1:7 with linespoints dt 3 title "SQLite ORDER BY object"
GP
rm -f "$dat"

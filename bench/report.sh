#!/usr/bin/env bash
# Turns the benchmark's tab-separated figures into a Markdown report (medians, the anchors'
# command lines, the goals as ratios of one run) and a plot of time against records.
#   bash bench/report.sh FIGURES.tsv REPORT.md PLOT.png
set -euo pipefail
tsv=$1 md=$2 png=$3

awk -F'\t' '
{ v[$1 "," $2] = $3; lo[$1 "," $2] = $4; hi[$1 "," $2] = $5; groessen[$1] = 1 }
function f(x) { return x == "" ? "–" : sprintf("%.3f", x) }
function r(x) { return sprintf("%.2f", x) }
function ok(b) { return laut ? "– (noisy run)" : (b ? "yes" : "**no**") }
function best(n) { a = v[n ",rg_nommap"]; b = v[n ",rg_default"]; return (a != "" && (b == "" || a < b)) ? a : b }
END {
    M = 1000000; F = 5000000
    # A run on a loaded machine flatters every ratio: it publishes figures but holds no goal.
    ls = v["0,load_start"]; le = v["0,load_end"]; cs = v["0,cat_start"]; ce = v["0,cat_end"]
    spanne = (cs == "" || ce == "") ? -1 : (cs > ce ? cs / ce : ce / cs) - 1
    # A state not recorded counts as load: the run cannot show it was quiet.
    laut = ls == "" || le == "" || ls > 0.5 || le > 0.5 || spanne < 0 || spanne > 0.2
    fuenf = (F ",orv_open") in v
    n = split("10000 100000 1000000 5000000", spalten, " ")
    m = split("orv_open orv_search_tenth orv_search_none orv_category orv_save orv_record_write orv_record_write_plain orv_compact orv_compact_kopie orv_compact_duennen orv_first_write_kopie orv_first_write_wartet orv_first_write_gelistet orv_change_tenth orv_pruefung orv_pruefung_ein_faden orv_inventur_haken orv_inventur_stand orv_inventur_pdf kartei_inventur_liste kartei_csv kartei_json kartei_export kartei_summe x_open x_search_tenth cat grep_a rg_nommap rg_default x_grep_a cp_sync cp sqlite_like sqlite_distinct sqlite_order sqlite_csv", order, " ")
    print "## Benchmark: medians in seconds, one run"
    print ""
    zust = sprintf("load average %s at the start and %s at the end; cat of %s %s s at the start and %s s at the end", ls, le, lo["0,cat_start"] == "" ? "the largest file" : lo["0,cat_start"], cs == "" ? "not measured (no data file yet)" : f(cs), ce == "" ? "not measured" : f(ce))
    if (laut) print "**Noisy run** (" zust "): a run counts as quiet only with a load average of at most 0.5 and the two cat times within a fifth of each other, so no goal below is reported as held."
    else print "Quiet run: " zust "."
    print ""
    print "| measure | 10,000 | 100,000 | 1,000,000 | 5,000,000 | min – max at 1,000,000 |"
    print "|---|---:|---:|---:|---:|---:|"
    for (i = 1; i <= m; i++) {
        k = order[i]
        printf "| %s |", k
        for (j = 1; j <= n; j++) printf " %s |", f(v[spalten[j] "," k])
        printf " %s – %s |\n", f(lo[M "," k]), f(hi[M "," k])
    }
    printf "| peak memory (MB) |"; for (j = 1; j <= n; j++) printf " %s |", (v[spalten[j] ",peak_mb"] == "" ? "–" : sprintf("%.0f", v[spalten[j] ",peak_mb"])); print " |"
    printf "| data file (MB) |"; for (j = 1; j <= n; j++) printf " %s |", (v[spalten[j] ",file_mb"] == "" ? "–" : sprintf("%.0f", v[spalten[j] ",file_mb"])); print " |"
    split("liste liste_csv liste_json summe pruefen geloeschte export komprimieren reparieren import setzen", kb, " ")
    if (v[M ",kartei_mb_liste"] != "" || v[F ",kartei_mb_liste"] != "") {
        print ""
        print "| orv-kartei peak memory (MB) | 10,000 | 100,000 | 1,000,000 | 5,000,000 |"
        print "|---|---:|---:|---:|---:|"
        for (i = 1; i <= 11; i++) {
            printf "| %s |", kb[i]
            for (j = 1; j <= n; j++) { x = v[spalten[j] ",kartei_mb_" kb[i]]; printf " %s |", x == "" ? "–" : sprintf("%.0f", x) }
            print ""
        }
    }
    print ""
    printf "The search that finds about a tenth listed %d of 1,000,000 records. ", v[M ",tenth_hits"]
    print "`orv_*` run in-process through the window (offscreen), from the handler to the repainted window; `x_*` through the real window on an X display of its own with the accessibility bridge on, clocked from outside by `bench/x_uhr` (the key press through XTest to the last paint the X server reports, a blinking caret left out), with `x_grep_a` timed in the same run; `kartei_*` run `orv-kartei` as a process."
    if (!fuenf) { print ""; print v["0,skip"] != "" ? v["0,skip"] : "5,000,000 records were not measured." }
    print ""
    print "### Anchors, each run its fastest way, output to a pipe"
    print ""
    print "| anchor | command line |"
    print "|---|---|"
    split("cat grep_a rg_nommap rg_default sqlite_csv", anker, " ")
    for (i = 1; i <= 5; i++) { c = v[M "," anker[i] "_befehl"]; gsub(/\|/, "\\|", c); printf "| %s | `%s` |\n", anker[i], c }
    print "| rg best | the faster of rg_nommap and rg_default, per size |"
    print "| x_grep_a | the grep_a command, timed by the X measurement in its own run |"
    print ""
    print "## Goals (ratios from the same run; on 1,000,000 records unless said)"
    print ""
    print "| goal | figure | limit | holds |"
    print "|---|---:|---:|---|"
    rg = best(M)
    x = v[M ",orv_search_tenth"] / rg; printf "| search, a tenth found / rg best | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_search_none"] / rg;  printf "| search, nothing found / rg best | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_category"] / rg;     printf "| category choice / rg best | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0)
    x = v[M ",orv_open"] / rg;         printf "| open, in-process / rg best | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5)
    if (v[M ",x_open"] != "") { x = v[M ",x_open"] / v[M ",x_grep_a"]; printf "| open through X, accessibility on / grep_a | %s | 1.0 | %s |\n", r(x), ok(x <= 1.0) }
    else print "| open through X, accessibility on / grep_a | not measured | 1.0 | – |"
    x = v[M ",orv_save"] - v[M ",orv_open"]; printf "| save − open (s) | %s | 0.050 | %s |\n", f(x), ok(x <= 0.05)
    x = v[M ",orv_record_write"]; printf "| record write with its journal (s) | %s | 0.010 | %s |\n", f(x), ok(x <= 0.01)
    x = v[M ",orv_compact"] / v[M ",cp_sync"]; printf "| compaction / (cp && sync) | %s | 1.2 | %s |\n", r(x), ok(x <= 1.2)
    if (v[M ",orv_compact_kopie"] != "") { x = v[M ",orv_compact_kopie"] / v[M ",cp_sync"]; printf "| compaction with its copy / (cp && sync) | %s | 1.25 | %s |\n", r(x), ok(x <= 1.25) }
    if (v[M ",orv_compact_duennen"] != "") { x = v[M ",orv_compact_duennen"] / v[M ",cp_sync"]; printf "| compaction, the older copy thinned / (cp && sync) | %s | 1.2 | %s |\n", r(x), ok(x <= 1.2) }
    if (v[M ",orv_first_write_kopie"] != "" && v[M ",cp"] != "") { x = v[M ",orv_first_write_kopie"] / v[M ",cp"]; printf "| first record write of the day, its copy flushed before it returns / cp | %s | – | – |\n", r(x) }
    if (v[M ",orv_first_write_wartet"] != "" && v[M ",cp"] != "") { x = v[M ",orv_first_write_wartet"] / v[M ",cp"]; printf "| first record write of the day as the user waits (copy flushed after) / cp | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5) }
    if (v[M ",orv_first_write_gelistet"] != "" && v[M ",cp"] != "") { x = v[M ",orv_first_write_gelistet"] / v[M ",cp"]; printf "| first record write of the day until its copy is listed / cp | %s | – | – |\n", r(x) }
    if (v[M ",orv_change_tenth"] != "") { x = v[M ",orv_change_tenth"] / v[M ",cp_sync"]; printf "| change of every tenth record / (cp && sync) | %s | 2.0 | %s |\n", r(x), ok(x <= 2.0) }
    if (v[M ",orv_pruefung"] != "") { x = v[M ",orv_pruefung"] / rg; printf "| content check, one pass / rg best | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5) }
    if (v[M ",pruefung_mb"] != "") { x = v[M ",pruefung_mb"]; printf "| content check, memory above that of the open window (MB) | %s | 150 | %s |\n", f(x), ok(x <= 150) }
    if (v[M ",orv_inventur_pdf"] != "") { x = v[M ",orv_inventur_pdf"]; printf "| stocktaking protocol of 10,000 records as PDF (s) | %s | 3.0 | %s |\n", f(x), ok(x <= 3.0) }
    if (v[M ",orv_inventur_haken"] != "") { x = v[M ",orv_inventur_haken"]; printf "| a tick with 10,000 records in scope (s) | %s | 0.050 | %s |\n", f(x), ok(x <= 0.05) }
    if (v[M ",table_open"] != "") {
        x = v[M ",table_open"]; printf "| table: first rows shown (s) | %s | 0.50 | %s |\n", f(x), ok(x <= 0.5)
        split("preis preis_again objekt datum beschreibung", so, " "); langsam = 0; welche = ""
        for (i = 1; i <= 5; i++) { y = v[M ",table_sort_" so[i]]; if (y != "" && y + 0 > langsam) { langsam = y + 0; welche = so[i] } }
        printf "| table: slowest sort (%s, s) | %s | 1.50 | %s |\n", welche, f(langsam), ok(langsam <= 1.5)
        x = v[M ",table_filter_key_max"]; printf "| table: filter, slowest keystroke (s) | %s | 0.30 | %s |\n", f(x), ok(x <= 0.3)
        x = v[M ",table_mb"]; y = v[M ",table_mb_sorted_beschreibung"]; if (y + 0 > x + 0) x = y
        # Memory does not depend on the load of the machine: held or not, in any run.
        printf "| table: memory on top of the window, after every sort (MB) | %.0f | 200 | %s |\n", x, x <= 200 ? "yes" : "**no**"
    }
    x = v[M ",kartei_csv"] / v[M ",grep_a"]; printf "| orv-kartei liste --format csv / grep_a | %s | 3.0 | %s |\n", r(x), ok(x <= 3.0)
    if (v[M ",kartei_summe"] != "") { x = v[M ",kartei_summe"] / rg; printf "| orv-kartei summe / rg best | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5) }
    if (v[M ",kartei_json"] != "") { x = v[M ",kartei_json"] / v[M ",kartei_csv"]; printf "| orv-kartei liste --format json / --format csv | %s | 1.5 | %s |\n", r(x), ok(x <= 1.5) }
    x = v[M ",kartei_export"] / v[M ",grep_a"]; printf "| orv-kartei export (a file, written safely) / grep_a | %s | 3.0 | %s |\n", r(x), ok(x <= 3.0)
    if (v[M ",sqlite_csv"] != "") { x = v[M ",kartei_csv"] / v[M ",sqlite_csv"]; printf "| orv-kartei liste --format csv / sqlite3 -csv | %s | 0.5 | %s |\n", r(x), ok(x <= 0.5) }
    if (v["0,vorher_commit"] != "") {
        x = v[M ",orv_open"] / v[M ",vorher_orv_open"]; printf "| open / the same at %s | %s | 1.0 | %s |\n", v["0,vorher_commit"], r(x), ok(x <= 1.0)
    }
    if (fuenf) {
        worst = 0; which = ""; viele = ""
        split("orv_open orv_search_tenth orv_search_none orv_category orv_save orv_compact kartei_csv kartei_json kartei_export kartei_summe x_open x_search_tenth", own, " ")
        for (i = 1; i <= 12; i++) {
            if (v[M "," own[i]] == "" || v[F "," own[i]] == "") continue
            x = v[F "," own[i]] / v[M "," own[i]]
            if (x > worst) { worst = x; which = own[i] }
            if (x > 5.5) viele = viele " " own[i]
        }
        printf "| growth 1,000,000 → 5,000,000, worst (%s) | %s | 5.5 | %s |\n", which, r(worst), ok(worst <= 5.5)
        if (viele != "") printf "| … over 5.5 | %s | | |\n", viele
        x = v[F ",peak_mb"]; printf "| peak memory at 5,000,000 (MB) | %.0f | 300 | %s |\n", x, ok(x <= 300)
        hoechst = 0; welcher = ""
        for (i = 1; i <= 11; i++) { x = v[F ",kartei_mb_" kb[i]]; if (x != "" && x + 0 > hoechst) { hoechst = x + 0; welcher = kb[i] } }
        # Memory does not depend on the load of the machine: held or not, in any run.
        if (welcher != "") printf "| orv-kartei peak memory at 5,000,000, worst (%s, MB) | %.0f | 300 | %s |\n", welcher, hoechst, hoechst <= 300 ? "yes" : "**no**"
    } else {
        print "| growth 1,000,000 → 5,000,000 | not measured | 5.5 | – |"
        print "| peak memory at 5,000,000 (MB) | not measured | 300 | – |"
    }
    x = v[M ",orv_search_tenth"] / v[M ",sqlite_like"]; printf "| search / SQLite LIKE over 8 columns | %s | 1.0 | %s |\n", r(x), ok(x < 1)
    x = v[M ",orv_category"] / v[M ",sqlite_distinct"]; printf "| category / SQLite SELECT DISTINCT | %s | 1.0 | %s |\n", r(x), ok(x < 1)
    x = v[M ",orv_open"] / v[M ",sqlite_order"]; printf "| open / SQLite ORDER BY object | %s | 1.0 | %s |\n", r(x), ok(x < 1)
    if (v["0,vorher_commit"] != "") {
        print ""
        printf "## Beside commit %s, measured right after this one on the same files\n\n", v["0,vorher_commit"]
        print "| measure | 10,000 | 100,000 | 1,000,000 | now / then at 1,000,000 |"
        print "|---|---:|---:|---:|---:|"
        split("orv_open orv_search_tenth orv_search_none orv_category orv_save orv_compact kartei_csv kartei_export peak_mb", fr, " ")
        for (i = 1; i <= 9; i++) {
            k = fr[i]; if (v[M ",vorher_" k] == "") continue
            printf "| %s (then) |", k
            for (j = 1; j <= 3; j++) printf " %s |", f(v[spalten[j] ",vorher_" k])
            printf " %s |\n", r(v[M "," k] / v[M ",vorher_" k])
        }
    }
}' "$tsv" > "$md"

dat=$(mktemp)
awk -F'\t' '{ v[$1 "," $2] = $3 } END {
    split("10000 100000 1000000 5000000", n, " ")
    for (i = 1; i <= 4; i++) { s = n[i]; if (v[s ",orv_open"] == "") continue
        a = v[s ",rg_nommap"]; b = v[s ",rg_default"]; rg = (a < b) ? a : b
        print s, v[s ",orv_open"], v[s ",orv_search_tenth"], v[s ",orv_category"], rg, v[s ",grep_a"], v[s ",orv_compact"], v[s ",cp_sync"], v[s ",sqlite_like"] }
}' "$tsv" > "$dat"
gnuplot <<GP
set terminal pngcairo size 900,560 font "Sans,10" noenhanced
set output "$png"
set logscale xy
set xlabel "records in the data file"
set ylabel "seconds (median)"
set key top left
set grid
set title "ORV beside ripgrep, grep and SQLite on the same files"
plot "$dat" using 1:2 with linespoints lw 2 title "ORV open (list, tree, total shown)", \
     "$dat" using 1:3 with linespoints lw 2 title "ORV search (a tenth found)", \
     "$dat" using 1:4 with linespoints lw 2 title "ORV category", \
     "$dat" using 1:7 with linespoints lw 2 title "ORV compaction", \
     "$dat" using 1:5 with linespoints dt 2 title "rg -a -c -F -i (best of two)", \
     "$dat" using 1:6 with linespoints dt 2 title "LC_ALL=C grep -a -c -F -i", \
     "$dat" using 1:8 with linespoints dt 2 title "cp && sync", \
     "$dat" using 1:9 with linespoints dt 3 title "SQLite LIKE over 8 columns"
GP
rm -f "$dat"

#!/usr/bin/env bash
# The benchmark's report is made only at the end of a run of half an hour, so a fault in it shows
# late: a quote that ends its awk program, a state written under a name the report does not
# read. This renders the committed figures twice, once as they are and once as if the machine
# had been quiet, and checks what the report must say in each case.
#   bash bericht.sh REPORT_SH FIGURES_TSV
set -euo pipefail
bericht=$1 zahlen=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fehler() { echo "FAIL: $*" >&2; exit 1; }

# A loaded machine: the report publishes the figures but holds no load-dependent goal.
awk -F'\t' -v OFS='\t' '$2 == "load_start" { $3 = "2.5" } { print }' "$zahlen" > "$tmp/laut.tsv"
bash "$bericht" "$tmp/laut.tsv" "$tmp/laut.md" "$tmp/laut.png"
grep -q '^\*\*Noisy run\*\*' "$tmp/laut.md" || fehler "a run under load is not marked noisy"
grep -q '^## Goals' "$tmp/laut.md" || fehler "no goals in the report"
grep -E '^\| search, a tenth found' "$tmp/laut.md" | grep -q 'noisy run' ||
    fehler "a goal is judged in a noisy run"
[ -s "$tmp/laut.png" ] || fehler "no plot"

# A quiet machine: settled load, the same cat time at both ends; every goal gets a verdict.
awk -F'\t' -v OFS='\t' '
    $2 == "load_start" || $2 == "load_end" { $3 = "0.10" }
    $2 == "cat_start" || $2 == "cat_end" { $3 = "0.25" }
    { print }' "$zahlen" > "$tmp/ruhig.tsv"
bash "$bericht" "$tmp/ruhig.tsv" "$tmp/ruhig.md" "$tmp/ruhig.png"
grep -q '^Quiet run' "$tmp/ruhig.md" || fehler "a quiet run is marked noisy"
ziele=$(sed -n '/^## Goals/,/^## Beside/p' "$tmp/ruhig.md" | grep -E '^\| [a-z]' | grep -v '^| goal' || true)
[ -n "$ziele" ] || fehler "no goal rows"
# Every goal row ends in a verdict (yes or no), or says why it has none.
ohne=$(printf '%s\n' "$ziele" | grep -vE '\| (yes|\*\*no\*\*|–) \|$' | grep -v '^| … over' || true)
[ -z "$ohne" ] || fehler "goal rows without a verdict: $ohne"
printf '%s\n' "$ziele" | grep -q '| yes |' || fehler "no goal held in a quiet run of these figures"
echo "PASS"

#!/bin/sh
# The built ORV.chm holds every page of the handbook, its pictures, the table of contents and
# the index; the table of contents names every page. Usage: seiten.sh ORV.chm QUELLEN
set -eu
chm=$1
quellen=$2
liste=$(chmls "$chm")
fehlt=0
for f in "$quellen"/*.html; do
    seite=$(basename "$f")
    echo "$liste" | grep -q " /$seite\$" || { echo "not in ORV.chm: $seite"; fehlt=1; }
    grep -q "value=\"$seite\"" "$quellen/ORV.hhc" || { echo "not in the contents: $seite"; fehlt=1; }
    # The help file is Windows-1252: a character beyond it would cut the page short.
    umgewandelt=$(iconv -f UTF-8 -t WINDOWS-1252 "$f" 2>&1) || { echo "not in Windows-1252: $seite"; fehlt=1; }
done
for f in bilder/hauptfenster.png bilder/bericht.png bilder/auswertung.png bilder/sicherungen.png bilder/datenpruefung.png \
    ORV.hhc ORV.hhk \
    '$WWKeywordLinks/BTree'; do
    echo "$liste" | grep -qF " /$f" || { echo "not in ORV.chm: $f"; fehlt=1; }
done
# Every link between the pages leads to a page that is there.
for ziel in $(grep -ho 'href="[a-z-]*\.html' "$quellen"/*.html | sed 's/href="//' | sort -u); do
    [ -f "$quellen/$ziel" ] || { echo "a link leads nowhere: $ziel"; fehlt=1; }
done
[ $fehlt -eq 0 ] && echo "$(ls "$quellen"/*.html | wc -l) pages, all in ORV.chm"
exit $fehlt

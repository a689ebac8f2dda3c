#!/bin/sh
# Builds the handbook: the pages of docs/handbuch with the pictures of docs, converted to
# Windows-1252 (the code page of a German help file, which the viewers read), compiled into
# ORV.chm. Usage: handbuch.sh DOCS AUSGABE CHMCMD CHM
set -eu
docs=$1
aus=$2
chmcmd=$3
chm=$4
rm -rf "$aus"
mkdir -p "$aus/bilder"
for f in "$docs"/handbuch/*.html "$docs"/handbuch/*.hhc "$docs"/handbuch/*.hhk; do
    # iconv stops at a character the code page cannot hold: the build fails, not the page. Not
    # in a pipe, whose status would be that of sed alone.
    iconv -f UTF-8 -t WINDOWS-1252 "$f" > "$aus/seite.tmp"
    sed 's/charset="utf-8"/charset="windows-1252"/' "$aus/seite.tmp" > "$aus/$(basename "$f")"
done
rm -f "$aus/seite.tmp"
cp "$docs/handbuch/ORV.hhp" "$docs/handbuch/stil.css" "$aus/"
cp "$docs/screenshot.png" "$aus/bilder/hauptfenster.png"
cp "$docs/bericht.png" "$docs/auswertung.png" "$docs/sicherungen.png" "$docs/datenpruefung.png" "$docs/inventur.png" "$docs/inventurprotokoll.png" "$aus/bilder/"
(cd "$aus" && "$chmcmd" --verbosity 0 ORV.hhp >/dev/null)
test -s "$aus/ORV.chm"
cp "$aus/ORV.chm" "$chm"

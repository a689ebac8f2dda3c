#!/usr/bin/env bash
# Under a real X server: the main window's title and a question's title are their captions
# alone, as xprop reads them (no application name appended by the window system integration).
#   fenstertitel.sh PATH/TO/orv
set -euo pipefail
orv=$1
for w in xvfb-run xdotool xprop; do
    command -v "$w" >/dev/null || { echo "SKIP: $w is not installed"; exit 0; }
done
ordner=$(mktemp -d)
trap 'rm -rf "$ordner"' EXIT
export ORV ordner
ORV=$orv
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    XDG_DATA_HOME="$ordner/daten" "$ORV" "$ordner/fehlt.orb" &
    pid=$!
    titel() { xprop -id "$1" _NET_WM_NAME | sed "s/^[^=]*= //"; }
    frage=
    for _ in $(seq 100); do
        frage=$(xdotool search --name "^Bestätigung" 2>/dev/null | head -1) && [ -n "$frage" ] && break
        sleep 0.1
    done
    [ -n "$frage" ] || { echo "the question did not appear"; kill $pid; exit 1; }
    haupt=$(xdotool search --name "OrvalundSystem" | head -1)
    t1=$(titel "$frage"); t2=$(titel "$haupt")
    kill $pid
    echo "question: $t1"; echo "main window: $t2"
    [ "$t1" = "\"Bestätigung\"" ] && [ "$t2" = "\"   OrvalundSystem (ORV)\"" ]
'

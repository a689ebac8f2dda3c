#!/usr/bin/env bash
# Opens and searches a data file through the real window on an X display of its own, with the
# accessibility bridge on as a screen reader user runs it, and clocks each from outside: x_uhr
# presses the key (Return in the file dialog; the space key on the button Suche, reached from
# the search field with Tab) and reports the time
# to the last paint on the screen. In the same run, the faithful grep's full pass over the file.
# Prints the benchmark's tab-separated lines: RECORDS NAME MEDIAN MIN MAX.
#   bash bench/x_messung.sh RECORDS FILE [RUNS]
set -euo pipefail
n=$1
datei=$(readlink -f "$2")
laeufe=${3:-5}
bin=$(readlink -f "$(dirname "$0")/../build")

if [ -z "${ORV_X_INNEN:-}" ]; then
    anzeige=:$((70 + RANDOM % 20))
    Xvfb "$anzeige" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 50); do xdpyinfo -display "$anzeige" >/dev/null 2>&1 && break; sleep 0.1; done
    # A session bus of its own, for the accessibility bus and the program's bridge.
    DISPLAY=$anzeige ORV_X_INNEN=1 dbus-run-session -- bash "$0" "$@" 2> >(grep -v "fd limit" >&2)
    exit
fi

median() { sort -g | awk '{ a[NR] = $1 } END { printf "%s\t%s\t%s", a[int((NR + 1) / 2)], a[1], a[NR] }'; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
adresse() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | sed -n 's/.*string "\(.*\)"/\1/p'; }
for _ in $(seq 50); do [ -n "$(adresse)" ] && break; sleep 0.1; done
a11y=$(adresse)
namen() { dbus-send --bus="$a11y" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.ListNames | grep -c '":'; }
vorher=$(namen)

heim=$(mktemp -d)
# The real window on this display, whatever platform the caller's shell chose for its tests.
HOME=$heim QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 LC_ALL=C.UTF-8 \
    "$bin/orv" >/dev/null 2>&1 &
orv=$!
trap 'kill $orv 2>/dev/null || true; rm -rf "$heim"' EXIT
fenster=$(xdotool search --sync --onlyvisible --name "OrvalundSystem")
sleep 1
# The bridge is on when the program has joined the accessibility bus.
if [ "$(namen)" -le "$vorher" ]; then
    echo "x_messung: the accessibility bridge did not connect" >&2
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$fenster")"
klick() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# The file dialog: the first time the name is typed, afterwards it is offered again.
dialog() {
    klick 51 36 # Öffnen
    xdotool search --sync --onlyvisible --name "Datei öffnen" >/dev/null
    sleep 0.4
}
dialog
xdotool key ctrl+a
xdotool type --delay 5 "$datei"
sleep 0.5
"$bin/x_uhr" Return >/dev/null # not counted: the first reading fills the page cache

for i in $(seq "$laeufe"); do
    dialog
    "$bin/x_uhr" Return
done | median | sed "s/^/$n\tx_open\t/"
echo

for i in $(seq "$laeufe"); do
    klick 312 468 # the search field
    xdotool key ctrl+a
    xdotool type --delay 5 wartung
    xdotool key Tab # to the button Suche, which the space key presses
    sleep 0.4
    "$bin/x_uhr" space
done | median | sed "s/^/$n\tx_search_tenth\t/"
echo

for i in $(seq "$laeufe"); do
    start=$EPOCHREALTIME
    LC_ALL=C grep -a -c -F -i zyxwvut "$datei" | cat >/dev/null || true # no match: exit 1
    ende=$EPOCHREALTIME
    awk -v a="$start" -v b="$ende" 'BEGIN { printf "%.4f\n", b - a }'
done | median | sed "s/^/$n\tx_grep_a\t/"
echo

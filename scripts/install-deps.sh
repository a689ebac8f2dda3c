#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing ORV need, and those named as
# arguments (the package check's and the benchmark's tools).
# Idempotent: returns at once when everything is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build
    qt6-base-dev libicu-dev qt6-svg-dev libqt6svg6 qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n qt6-qpa-plugins
    fonts-dejavu-core fonts-liberation
    clang libclang-rt-14-dev
    strace util-linux btrfs-progs poppler-utils fp-utils gnuplot-nox
    xvfb xauth xdotool x11-utils
    libreoffice-calc-nogui
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

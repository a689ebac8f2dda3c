#!/usr/bin/env bash
# Builds the Debian package of ORV into build-paket/paket/ and checks it: lintian without
# errors, the desktop entry and the AppStream metainfo validated, every file in place, and the
# programs from the unpacked package answer --version.
#   bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh dpkg-dev lintian desktop-file-utils appstream

cmake -S . -B build-paket -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-paket
rm -rf build-paket/paket
(cd build-paket && cpack -G DEB >/dev/null)
deb=$(ls build-paket/paket/orv_*.deb)
echo "package: $deb"

desktop-file-validate packaging/org.example.orv.desktop
appstreamcli validate --no-net packaging/org.example.orv.metainfo.xml
lintian --fail-on error "$deb" || {
    echo "lintian found errors" >&2
    exit 1
}

inhalt=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/orv ./usr/bin/orv-kartei \
    ./usr/share/applications/org.example.orv.desktop \
    ./usr/share/metainfo/org.example.orv.metainfo.xml \
    ./usr/share/mime/packages/org.example.orv.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.example.orv.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.example.orv.png \
    ./usr/share/man/man1/orv.1.gz ./usr/share/man/man1/orv-kartei.1.gz \
    ./usr/share/doc/orv/copyright ./usr/share/doc/orv/changelog.gz \
    ./usr/share/orv/ORV.chm ./usr/share/doc/orv/html/index.html; do
    grep -qxF "$f" <<<"$inhalt" || { echo "missing in the package: $f" >&2; exit 1; }
done
entpackt=$(mktemp -d)
trap 'rm -rf "$entpackt"' EXIT
dpkg-deb -x "$deb" "$entpackt"
"$entpackt/usr/bin/orv" --version
"$entpackt/usr/bin/orv-kartei" --version
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "package checked"

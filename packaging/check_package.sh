#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a throw-away root and starts the unpacked binary.
# Usage: check_package.sh <cpack> <CPackConfig.cmake> <scratch folder> <version>
set -euo pipefail
cpack="$1" config="$2" scratch="$3" version="$4"
rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root"
"$cpack" -G DEB --config "$config" -B "$scratch/out" > "$scratch/cpack.log" || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/yanqi_"$version"_*.deb)
test -f "$(ls "$scratch"/out/yanqi-reference-service_"$version"_*.deb)"

fail() { echo "FAIL: $*"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6network6 libsqlite3 qt6-qpa-plugins; do
  grep -q "$lib" <<< "$depends" || fail "Depends lacks $lib"
done

dpkg -x "$deb" "$scratch/root"
root="$scratch/root/usr"
test -x "$root/bin/yanqi" || fail "no usr/bin/yanqi"
test ! -e "$root/bin/yanqi-server" || fail "the service is in the app package"
test -f "$root/share/applications/app.yanqi.yanqi.desktop" || fail "no desktop entry"
test -f "$root/share/metainfo/app.yanqi.yanqi.metainfo.xml" || fail "no metainfo"
for size in 16 24 32 48 64 128 256 512; do
  test -s "$root/share/icons/hicolor/${size}x${size}/apps/app.yanqi.yanqi.png" || fail "no ${size}px icon"
done

out=$(QT_QPA_PLATFORM=offscreen "$root/bin/yanqi" --version)
echo "$out"
grep -qx "砚栖 $version (.*)" <<< "$out" || fail "unexpected --version output"
QT_QPA_PLATFORM=offscreen "$root/bin/yanqi" --help | grep -q -- "--version" || fail "--help does not list --version"
echo "package ok: $(basename "$deb")"

#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds:
# usage: check-package.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log"
deb=$(ls "$scratch"/out/*.deb)

fail() { echo "check-package: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library"
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root/usr
for file in bin/glow-orbs bin/glow-orbs-render \
            share/applications/io.gloworbs.GlowOrbs.desktop \
            share/metainfo/io.gloworbs.GlowOrbs.metainfo.xml \
            share/icons/hicolor/16x16/apps/io.gloworbs.GlowOrbs.png \
            share/icons/hicolor/32x32/apps/io.gloworbs.GlowOrbs.png \
            share/man/man1/glow-orbs-render.1 share/man/man1/glow-orbs.1; do
  [ -f "$root/$file" ] || fail "missing $file"
done
file "$root/share/icons/hicolor/16x16/apps/io.gloworbs.GlowOrbs.png" | grep -q '16 x 16' || fail "16 x 16 icon is not"
file "$root/share/icons/hicolor/32x32/apps/io.gloworbs.GlowOrbs.png" | grep -q '32 x 32' || fail "32 x 32 icon is not"

desktop-file-validate "$root/share/applications/io.gloworbs.GlowOrbs.desktop"
appstreamcli validate --no-net --explain "$root/share/metainfo/io.gloworbs.GlowOrbs.metainfo.xml"

"$root/bin/glow-orbs-render" --help | grep -q -- '--frames N' || fail "--help says nothing"
"$root/bin/glow-orbs-render" --frames 1 --png "$scratch/frame.png"
[ -s "$scratch/frame.png" ] || fail "the installed renderer wrote no picture"
echo "check-package: $(basename "$deb") is sound"

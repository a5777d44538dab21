#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds; the
# programs of a cross build run through the EMULATOR given.
# usage: check-package.sh BUILD_DIR SCRATCH_DIR [EMULATOR...]
set -euo pipefail
build=$1
scratch=$2
emulator=("${@:3}")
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
            share/icons/hicolor/scalable/apps/io.gloworbs.GlowOrbs.svg \
            share/man/man1/glow-orbs-render.1.gz share/man/man1/glow-orbs.1.gz \
            share/doc/glow-orbs/copyright share/doc/glow-orbs/changelog.gz; do
  [ -f "$root/$file" ] || fail "missing $file"
done
for size in 16 32 48 64 128 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/io.gloworbs.GlowOrbs.png
  [ -f "$icon" ] || fail "missing the $size px icon"
  file "$icon" | grep -q "$size x $size" || fail "the $size px icon is not $size x $size"
done
grep -q '<svg' "$root/share/icons/hicolor/scalable/apps/io.gloworbs.GlowOrbs.svg" || fail "the scalable icon is no SVG"
for binary in glow-orbs glow-orbs-render; do
  ! readelf -d "$root/bin/$binary" | grep -qE 'RPATH|RUNPATH' || fail "$binary carries a RUNPATH"
done

# Debian's own checks: no errors, no warnings. Informational tags are printed.
# Its scratch files in ours, not in /tmp.
TMPDIR="$scratch" lintian -I --fail-on error,warning "$deb" || fail "lintian found errors or warnings"

desktop-file-validate "$root/share/applications/io.gloworbs.GlowOrbs.desktop"
appstreamcli validate --no-net --explain "$root/share/metainfo/io.gloworbs.GlowOrbs.metainfo.xml"

"${emulator[@]}" "$root/bin/glow-orbs-render" --help | grep -q -- '--frames N' || fail "--help says nothing"
"${emulator[@]}" "$root/bin/glow-orbs-render" --frames 1 --png "$scratch/frame.png"
[ -s "$scratch/frame.png" ] || fail "the installed renderer wrote no picture"
# Every picture and file the installed README links to is installed beside it.
doc=$root/share/doc/glow-orbs
[ -f "$doc/README.md" ] || fail "missing the README"
grep -o '\](\([^)#:]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | sort -u |
  while read -r link; do
    [ -e "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
  done

# The README's install and its removal by the manifest, into a prefix that
# already holds a folder of someone else's: afterwards the prefix is as it was.
# The build tree's own manifest (of a real install) is kept aside meanwhile.
prefix=$scratch/prefix/usr/local
mkdir -p "$prefix/share/man" "$prefix/bin"
touch "$prefix/bin/someone-elses"
before=$(cd "$scratch/prefix" && find . | sort)
lists=(install_manifest.txt install_folders.txt)
for list in "${lists[@]}"; do
  if [ -e "$build/$list" ]; then mv "$build/$list" "$scratch/$list.kept"; fi
done
give_back() {
  for list in "${lists[@]}"; do
    rm -f "$build/$list"
    if [ -e "$scratch/$list.kept" ]; then mv "$scratch/$list.kept" "$build/$list"; fi
  done
}
trap give_back EXIT
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"
[ -x "$prefix/bin/glow-orbs" ] || fail "cmake --install put no glow-orbs in $prefix/bin"
[ -f "$build/install_folders.txt" ] || fail "cmake --install listed no folders it made"
xargs -d '\n' rm -f < "$build/install_manifest.txt"
xargs -r -d '\n' rmdir < "$build/install_folders.txt"
after=$(cd "$scratch/prefix" && find . | sort)
[ "$before" = "$after" ] || fail "removing the install left: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"

echo "check-package: $(basename "$deb") is sound"

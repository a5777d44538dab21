#!/usr/bin/env bash
# Makes ROOT a root of Debian packages of one architecture, for a cross build
# whose libraries cannot be installed beside this machine's own: the
# packages and what they need, downloaded by apt under a private state (that
# architecture only, nothing installed) and unpacked, not installed, with
# dpkg-deb. Needs no root. Links in it are made relative, so that they stay
# inside it, and Qt's build tools are this machine's own of the same version.
# A root already made for the same packages is kept.
# usage: tools/sysroot.sh ARCH ROOT PACKAGE...
set -euo pipefail
arch=$1
root=$(realpath -m "$2")
shift 2
packages=("$@")
state=$root.apt
stamp=$root/.packages

wanted="$arch ${packages[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then exit 0; fi

mkdir -p "$state/lists/partial" "$state/archives/partial"
rm -f "$state"/archives/*.deb
: >"$state/status"
apt=(apt-get -q -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
  -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state" -o "Dir::Cache::Archives=$state/archives"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
"${apt[@]}" update
"${apt[@]}" install -y --download-only --no-install-recommends "${packages[@]}"

rm -rf "$root"
mkdir -p "$root"
# Unpacked as many at once as there are cores: no two packages hold the same file.
printf '%s\0' "$state"/archives/*.deb |
  xargs -0 -n 8 -P "$(nproc)" sh -c 'for deb; do dpkg-deb -x "$deb" "$0" || exit 255; done' "$root"

# Absolute links (the libraries' .so links, the loader's) point into ROOT.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  [[ $target = /* ]] || continue
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done < <(find "$root" -type l -print0)

# Qt's build tools run here: this machine's, which must be Qt's same version.
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools 2>/dev/null || true)
root_qt=$(dpkg-deb -f "$state"/archives/qt6-base-dev-tools_*.deb Version 2>/dev/null || true)
if [ -n "$root_qt" ]; then
  if [ "$host_qt" != "$root_qt" ]; then
    echo "sysroot: this machine's qt6-base-dev-tools is ${host_qt:-missing}, $arch's is $root_qt" >&2
    exit 1
  fi
  for tool in "$root"/usr/lib/qt6/libexec/* "$root"/usr/lib/qt6/bin/*; do
    host_tool=${tool#"$root"}
    if [ -f "$tool" ] && [ -x "$host_tool" ]; then ln -sfn "$host_tool" "$tool"; fi
  done
fi
# What the build never reads, and the downloads, go.
rm -rf "$root"/usr/share/{doc,man,info,locale} "$state"/archives/*.deb
echo "$wanted" >"$stamp"

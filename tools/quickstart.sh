#!/usr/bin/env bash
# Quick start on Debian 12 (or a derivative):
#   tools/quickstart.sh run    installs what is missing, builds, starts GlowOrbs
#   tools/quickstart.sh test   installs what is missing, builds and runs every
#                              test, in the release and the sanitizer builds
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the build, the program and the tests need (the end-to-end tests
# start their own X server and window manager).
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox libx11-dev libxtst-dev valgrind
  clang-format desktop-file-utils appstream dpkg-dev file
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  if ! command -v apt-get >/dev/null; then
    echo "quickstart: please install these packages (Debian names): ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "quickstart: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "quickstart: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "${1:-}" in
  run)
    cmake --preset release
    cmake --build --preset release --target glow-orbs
    exec build/release/app/glow-orbs
    ;;
  test)
    cmake --workflow --preset release
    cmake --workflow --preset sanitize
    ;;
  *)
    echo "usage: tools/quickstart.sh run|test" >&2
    exit 2
    ;;
esac

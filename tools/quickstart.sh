#!/usr/bin/env bash
# Quick start on Debian 12 (or a derivative):
#   tools/quickstart.sh run    installs what building and running needs, builds,
#                              starts GlowOrbs
#   tools/quickstart.sh test   installs that and the test tools, builds and runs
#                              every test, in the release and the sanitizer builds
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: tools/quickstart.sh run|test"

# What building and running the program needs.
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libhwy-dev)
# What the tests and the package check add (the end-to-end tests start their
# own X server and window manager).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox libx11-dev libxtst-dev valgrind
  clang-format desktop-file-utils appstream dpkg-dev file lintian qemu-user
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  -h | --help)
    echo "$usage"
    exit 0
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  install_line="apt-get install -y --no-install-recommends ${missing[*]}"
  if ! command -v apt-get >/dev/null; then
    echo "quickstart: please install these packages (Debian names): ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "quickstart: as root, run: apt-get update && $install_line" >&2
    exit 1
  fi
  echo "quickstart: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "$1" in
  run)
    cmake --preset release
    cmake --build --preset release --target glow-orbs
    exec build/release/app/glow-orbs
    ;;
  test)
    cmake --workflow --preset release
    cmake --workflow --preset sanitize
    ;;
esac

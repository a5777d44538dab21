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
  # The caster's Arm vector code, cross-built and run under qemu-aarch64.
  g++-aarch64-linux-gnu libhwy-dev:arm64 libgtest-dev:arm64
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

# The arm64 libraries install beside this machine's own (multiarch).
needs_arm64=false
if [ "$1" = test ] && ! { [ "$(dpkg --print-architecture)" = arm64 ] ||
  dpkg --print-foreign-architectures | grep -qx arm64; }; then
  needs_arm64=true
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  install_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  if $needs_arm64; then install_line="dpkg --add-architecture arm64 && $install_line"; fi
  if ! command -v apt-get >/dev/null; then
    echo "quickstart: please install these packages (Debian names): ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "quickstart: as root, run: $install_line" >&2
    exit 1
  fi
  echo "quickstart: installing ${missing[*]}"
  if $needs_arm64; then "${as_root[@]}" dpkg --add-architecture arm64; fi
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

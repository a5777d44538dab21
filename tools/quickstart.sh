#!/usr/bin/env bash
# Quick start on Debian 12 (or a derivative):
#   tools/quickstart.sh run    installs what building and running needs, builds,
#                              starts GlowOrbs
#   tools/quickstart.sh test   installs that and the test tools, builds and runs
#                              every test, in the release and the sanitizer builds
#                              and in the arm64 build under qemu-aarch64, and the
#                              vector code's tests in a sanitized arm64 build;
#                              every build is tested even after one has failed,
#                              and a summary gives one line for each
#   tools/quickstart.sh install run|test
#                              installs what `run` or `test` needs, and stops
#                              (as root, for another user's build)
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: tools/quickstart.sh [install] run|test"

# What building and running the program needs.
# (libxkbcommon-dev: Qt's CMake package looks for it and says so when it is missing.)
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libxkbcommon-dev libhwy-dev)
# What the tests and the package check add (the end-to-end tests start their
# own X server and window manager).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool libx11-dev libxtst-dev valgrind
  clang-format clang-tidy desktop-file-utils appstream dpkg-dev file lintian qemu-user
  # A private headless compositor for the Wayland tests, and the locale
  # sources the benchmark check makes a German locale from.
  weston qt6-wayland qt6-wayland:arm64 locales
  # The whole program for 64-bit Arm, cross-built and tested under qemu-aarch64.
  g++-aarch64-linux-gnu qt6-base-dev:arm64 libgl-dev:arm64 libhwy-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64 libxtst-dev:arm64
  libxkbcommon-dev:arm64
  # The sanitizers' run-time libraries for the sanitized arm64 build.
  libasan8:arm64 libubsan1:arm64
)

install_only=false
if [ "${1:-}" = install ]; then
  install_only=true
  shift
fi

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
  apt_line="DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
  root_line="apt-get update && $apt_line"
  if $needs_arm64; then root_line="dpkg --add-architecture arm64 && $root_line"; fi
  if ! command -v apt-get >/dev/null; then
    echo "quickstart: please install these packages (Debian names): ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null; then
    as_root=(sudo)
  else
    echo "quickstart: as root, run: $root_line" >&2
    exit 1
  fi
  echo "quickstart: installing ${missing[*]}"
  # apt's and dpkg's output is kept for a failure; meanwhile, every 15 s, a
  # line says how far apt has come (its status lines, in the same log).
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  progress() {
    local line kind percent
    while sleep 15; do
      line=$(grep -a -E '^(dl|pm)status:' "$log" | tail -n 1) || line=
      IFS=: read -r kind _ percent _ <<<"$line"
      case $kind in
        dlstatus) echo "quickstart: downloading, ${percent%%.*} %" ;;
        pmstatus) echo "quickstart: unpacking and setting up, ${percent%%.*} %" ;;
        *) echo "quickstart: reading the package lists" ;;
      esac
    done
  }
  progress &
  progress_pid=$!
  trap 'kill "$progress_pid" 2>/dev/null; rm -f "$log"' EXIT
  if ! {
    { ! $needs_arm64 || "${as_root[@]}" dpkg --add-architecture arm64; } &&
      "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq &&
      "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
        -o APT::Status-Fd=1 "${missing[@]}"
  } >"$log" 2>&1 </dev/null; then
    kill "$progress_pid" 2>/dev/null
    grep -a -v -E '^(dl|pm|media)status:' "$log" >&2
    echo "quickstart: the installation failed; as root, run: $root_line" >&2
    exit 1
  fi
  kill "$progress_pid" 2>/dev/null
  wait "$progress_pid" 2>/dev/null || true
  trap - EXIT
  rm -f "$log"
  echo "quickstart: installed"
fi

if $install_only; then exit 0; fi

case "$1" in
  run)
    cmake --preset release
    cmake --build --preset release --target glow-orbs glow-orbs-render
    exec build/release/app/glow-orbs
    ;;
esac

# The test command runs in legs, one per build; every leg runs even after one
# has failed, and the summary at the end gives each its own line. A leg's
# counts are read from the JUnit files its ctest steps write into
# build/test-results/ (each test preset names one there).
results=build/test-results
summary=()
failed_legs=0

# leg NAME COMMAND...: runs COMMAND as the leg NAME.
leg() {
  local name=$1 started=$SECONDS status=passed marker
  shift
  mkdir -p "$results"
  marker=$(mktemp "$results/.leg.XXXXXX")
  echo "quickstart: $name: $*"
  "$@" || status=failed
  local tests=0 failures=0 skipped=0 file
  # A preset's file is counted when this leg wrote it (newer than the marker).
  for file in "$results"/*.xml; do
    if [ -f "$file" ] && [ "$file" -nt "$marker" ]; then
      tests=$((tests + $(junit_count tests "$file")))
      failures=$((failures + $(junit_count failures "$file")))
      skipped=$((skipped + $(junit_count skipped "$file") + $(junit_count disabled "$file")))
    fi
  done
  rm -f "$marker"
  if [ $status = failed ]; then failed_legs=$((failed_legs + 1)); fi
  local seconds=$((SECONDS - started))
  summary+=("$(printf '%-16s %-6s %5d tests, %4d failed, %4d skipped  %3dm%02ds' \
    "$name" "$status" "$tests" "$failures" "$skipped" $((seconds / 60)) $((seconds % 60)))")
}

# junit_count ATTRIBUTE FILE: the number ctest's JUnit file gives its test suite.
junit_count() {
  local value
  value=$(sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$2" | head -n 1)
  echo "${value:-0}"
}

leg release cmake --workflow --preset release
leg sanitize cmake --workflow --preset sanitize
leg arm64 cmake --workflow --preset arm64
leg arm64-sanitize cmake --workflow --preset arm64-sanitize

echo "quickstart: summary"
for line in "${summary[@]}"; do echo "  $line"; done
if ((failed_legs)); then
  echo "quickstart: $failed_legs of ${#summary[@]} legs failed" >&2
  exit 1
fi
echo "quickstart: every leg passed"

#!/usr/bin/env bash
# Quick start on Debian 12 (or a derivative):
#   tools/quickstart.sh run    installs what building and running needs, builds,
#                              starts GlowOrbs
#   tools/quickstart.sh test   installs that and the test tools, builds and runs
#                              every test, in the release and the sanitizer builds
#                              and in the arm64 build under qemu-aarch64, and the
#                              vector code's tests in a sanitized arm64 build,
#                              and on an x86-64 machine the other Debian
#                              architectures (i386 natively; armhf, ppc64el,
#                              s390x and mips64el under qemu-user);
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

# The other Debian release architectures, cross-built with Debian's
# compilers. i386, armhf and ppc64el libraries install beside this machine's
# own (multiarch): i386 everything, the others what the unit tests and the
# package need. s390x and mips64el build a root of their own instead
# (tools/sysroot.sh): this machine's package sources cannot install theirs.
host_arch=$(dpkg --print-architecture 2>/dev/null || uname -m)
foreign_arches=(arm64)
cross_packages=()
cross_left_out=""
if [ "$host_arch" = amd64 ]; then
  foreign_arches+=(i386 armhf ppc64el)
  cross_packages=(
    g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-powerpc64le-linux-gnu
    g++-s390x-linux-gnu g++-mips64el-linux-gnuabi64
    qt6-base-dev:i386 libgl-dev:i386 libhwy-dev:i386 libgtest-dev:i386 libgmock-dev:i386
    libxkbcommon-dev:i386 libxtst-dev:i386 qt6-wayland:i386 libc6-dbg:i386
  )
  for arch in armhf ppc64el; do
    cross_packages+=(qt6-base-dev:$arch libgl-dev:$arch libhwy-dev:$arch libgtest-dev:$arch
      libgmock-dev:$arch libxkbcommon-dev:$arch)
  done
else
  cross_left_out="the i386, armhf, ppc64el, s390x and mips64el legs are left out: they are set up for an x86-64 (amd64) machine, and this one is $host_arch"
fi

install_only=false
if [ "${1:-}" = install ]; then
  install_only=true
  shift
fi

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${cross_packages[@]}") ;;
  -h | --help)
    echo "$usage"
    exit 0
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

# The foreign libraries install beside this machine's own (multiarch).
new_arches=()
if [ "$1" = test ]; then
  for arch in "${foreign_arches[@]}"; do
    if [ "$host_arch" != "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      new_arches+=("$arch")
    fi
  done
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
  for arch in "${new_arches[@]}"; do root_line="dpkg --add-architecture $arch && $root_line"; done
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
  add_arches() {
    local arch
    for arch in "${new_arches[@]}"; do "${as_root[@]}" dpkg --add-architecture "$arch" || return 1; done
  }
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
    add_arches &&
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
legs=0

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
  legs=$((legs + 1))
  if [ $status = failed ]; then failed_legs=$((failed_legs + 1)); fi
  local seconds=$((SECONDS - started))
  summary+=("$(printf '%-16s %-6s %5d tests, %4d failed, %4d skipped  %3dm%02ds' \
    "$name" "$status" "$tests" "$failures" "$skipped" $((seconds / 60)) $((seconds % 60)))")
  # Each failed test is named under its leg with the end of what it printed,
  # so that the summary alone, the last thing a log shows, tells what broke.
  for file in "$results"/*.xml; do
    if [ -f "$file" ] && [ "$file" -nt "$marker" ]; then
      while IFS= read -r line; do summary+=("$line"); done < <(junit_failed "$file")
    fi
  done
  rm -f "$marker"
}

# junit_failed FILE: a line for each failed test in ctest's JUnit file, then
# the last lines of its output, indented.
junit_failed() {
  awk '
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function report(   i, first) {
      if (!failed) return
      print "  failed: " name
      first = kept > 6 ? kept - 5 : 1
      for (i = first; i <= kept; i++) print "    " substr(unescape(tail[i]), 1, 160)
    }
    /<testcase / {
      report(); failed = 0; kept = 0; inside = 0
      name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
      failed = ($0 ~ /status="fail"/)
    }
    /<system-out>/ { inside = 1; sub(/.*<system-out>/, "") }
    inside {
      done = sub(/<\/system-out>.*/, "")
      if ($0 ~ /[^[:space:]]/) tail[++kept] = $0
      if (done) inside = 0
    }
    END { report() }
  ' "$1"
}

# junit_count ATTRIBUTE FILE: the number ctest's JUnit file gives its test suite.
junit_count() {
  local value
  value=$(sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$2" | head -n 1)
  echo "${value:-0}"
}

# The other architectures' roots and builds are made beforehand, beside the
# legs before theirs and at the lowest priority: those legs' window tests run
# one at a time and leave cores idle. Each cross leg waits for its own, shows
# what it said, and its workflow then builds whatever is left.
cross_presets=(i386 armhf ppc64el s390x mips64el)
sysroot_packages=(libc6-dev qt6-base-dev libgl-dev libhwy-dev libgtest-dev libgmock-dev
  libxkbcommon-dev)
# root_packages PRESET: what the preset's root of its own holds, or nothing
# where its libraries install beside this machine's. The big-endian one runs
# the window on X as well.
root_packages() {
  case $1 in
    s390x) echo "${sysroot_packages[*]} libx11-dev libxtst-dev qt6-wayland" ;;
    mips64el) echo "${sysroot_packages[*]}" ;;
  esac
}
# make_root ARCH: makes the architecture's root (apt's words kept in its log).
make_root() {
  local packages
  read -r -a packages <<<"$(root_packages "$1")"
  mkdir -p build/sysroot
  tools/sysroot.sh "$1" "build/sysroot/$1" "${packages[@]}" >"build/sysroot/$1.log" 2>&1 </dev/null
}
warm=build/warm
warm_pid=""
warm_up() {
  local preset
  renice -n 19 -p "$BASHPID" >/dev/null 2>&1 || true
  for preset in "${cross_presets[@]}"; do
    {
      if [ -n "$(root_packages "$preset")" ]; then make_root "$preset"; fi &&
        cmake --preset "$preset" && cmake --build --preset "$preset"
    } >"$warm/$preset.log" 2>&1 </dev/null || true
    : >"$warm/$preset.done"
  done
}
# cross_workflow PRESET: the cross leg's workflow, once its warm-up is done;
# its root is made first if it needs one and the warm-up could not make it.
cross_workflow() {
  while [ ! -e "$warm/$1.done" ] && kill -0 "$warm_pid" 2>/dev/null; do sleep 1; done
  cat "$warm/$1.log" 2>/dev/null || true
  if [ -n "$(root_packages "$1")" ] && ! make_root "$1"; then
    cat "build/sysroot/$1.log" >&2
    echo "quickstart: the $1 root could not be made (above)" >&2
    return 1
  fi
  cmake --workflow --preset "$1"
}
if [ -z "$cross_left_out" ]; then
  rm -rf "$warm"
  mkdir -p "$warm"
  # In a process group of its own, so that it ends with the test command.
  set -m
  warm_up &
  warm_pid=$!
  set +m
  trap 'kill -- "-$warm_pid" 2>/dev/null || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
fi

leg release cmake --workflow --preset release
leg sanitize cmake --workflow --preset sanitize
leg arm64 cmake --workflow --preset arm64
leg arm64-sanitize cmake --workflow --preset arm64-sanitize

if [ -n "$cross_left_out" ]; then
  echo "quickstart: $cross_left_out"
  summary+=("left out: $cross_left_out")
else
  # Under qemu-user and on i386 the tests run as many at once as there are
  # cores (the end-to-end ones each alone).
  export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
  for preset in "${cross_presets[@]}"; do leg "$preset" cross_workflow "$preset"; done
fi

echo "quickstart: summary"
for line in "${summary[@]}"; do echo "  $line"; done
if ((failed_legs)); then
  echo "quickstart: $failed_legs of $legs legs failed" >&2
  exit 1
fi
echo "quickstart: every leg passed"

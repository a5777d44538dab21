#!/usr/bin/env bash
# Runs the benchmark program as the README says, briefly: it must end with
# status 0 and report every benchmark it lists; on Qt's offscreen platform,
# and on an X server of its own where Xvfb is installed.
# usage: check-bench.sh BENCH_PROGRAM
set -euo pipefail
bench=$1
out=$(mktemp)
runtime=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$out" "$runtime"
}
trap cleanup EXIT

# Runs the benchmarks matching $1 (all for "") with the environment that follows.
check() {
  local filter=$1
  shift
  local names
  names=$(env "$@" "$bench" --benchmark_list_tests ${filter:+--benchmark_filter="$filter"})
  [ -n "$names" ] || { echo "check-bench: no benchmarks listed" >&2; exit 1; }
  local status=0
  env "$@" "$bench" --benchmark_min_time=0.001 ${filter:+--benchmark_filter="$filter"} > "$out" 2>&1 || status=$?
  cat "$out"
  [ "$status" -eq 0 ] || { echo "check-bench: the benchmarks ended with status $status" >&2; exit 1; }
  while read -r name; do
    grep -q "^$name " "$out" || { echo "check-bench: $name reported nothing" >&2; exit 1; }
  done <<<"$names"
  echo "check-bench: $(wc -l <<<"$names") benchmarks reported, status 0 ($*)"
}

check "" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime"

# Under a locale that writes numbers with a decimal comma the options still
# read as written; the locale is made for this run, whatever the system has.
mkdir "$runtime/locales"
if localedef -i de_DE -f UTF-8 "$runtime/locales/de_DE.UTF-8" >/dev/null 2>&1; then
  check "Present" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
    LOCPATH="$runtime/locales" LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
else
  echo "check-bench: no German locale could be made (the locales package is missing)"
fi

if command -v Xvfb >/dev/null; then
  exec 3< <(Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset 4>&1 >/dev/null 2>&1 & echo "pid $!")
  read -r _ xvfb <&3
  read -r number <&3
  check "Present|Whole|Reference" QT_QPA_PLATFORM=xcb DISPLAY=":$number" XDG_RUNTIME_DIR="$runtime"
fi

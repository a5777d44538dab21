#!/usr/bin/env bash
# The product's sources pass clang-tidy with the project's checks
# (.clang-tidy): any finding fails. One source to a run: clang-tidy 14's
# va_list check carries what it learnt from one file into the next and then
# misreads va_start there.
# usage: check-tidy.sh CLANG_TIDY BUILD_DIR SOURCE_DIR
set -euo pipefail
tidy=$1
build=$2
source=$3

mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json" |
  grep -E "^$source/(app|scene|render|platform|tools)/.*\.cpp$" | sort -u)
if ((${#files[@]} == 0)); then
  echo "check-tidy: no sources of the product in $build/compile_commands.json" >&2
  exit 1
fi
status=0
out=$(printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 1 "$tidy" -p "$build" --quiet --warnings-as-errors='*' 2>&1) || status=$?
# clang-tidy counts the findings it hid in others' headers on lines of its own.
out=$(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$out" || true)
if [ "$status" -ne 0 ] || grep -q -E ': (warning|error): ' <<<"$out"; then
  printf '%s\n' "$out"
  echo "check-tidy: clang-tidy has findings in the product's sources (status $status)" >&2
  exit 1
fi
echo "check-tidy: ${#files[@]} sources, no findings"

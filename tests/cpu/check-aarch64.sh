#!/usr/bin/env bash
# The caster's vector code for 64-bit Arm: cross-built with its tests and run
# under qemu-aarch64, once per kind of emulated CPU, until every instruction
# set built in (NEON and the SVE variants) has been compared with the plain
# cast.
# usage: check-aarch64.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

cmake -S "$source_dir/tests/cross" -B "$build_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake" > "$build_dir.configure.log" ||
  { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" > "$build_dir.build.log" || { cat "$build_dir.build.log"; exit 1; }
tests=$build_dir/glow-caster-tests

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# 512-bit SVE2: NEON, SVE and SVE2, every test; then the 128- and 256-bit
# variants, which have targets of their own, on the scenes and the faults.
qemu-aarch64 -cpu max,sve-default-vector-length=64 "$tests" | tee "$log"
for bytes in 16 32; do
  qemu-aarch64 -cpu max,sve-default-vector-length=$bytes "$tests" \
    --gtest_filter='FastCast.*Random*:FastCast.*Edge*:FastCastDeath.*' | tee -a "$log"
done

built=$(sed -n 's/^fast cast built for: //p' "$log" | head -n 1 | tr ' ' '\n' | sort -u)
compared=$(sed -n 's/^fast cast compared on: //p' "$log" | tr ' ' '\n' | sort -u)
[ -n "$built" ] || { echo "check-aarch64: the tests named no instruction set" >&2; exit 1; }
if [ "$built" != "$compared" ]; then
  echo "check-aarch64: built for" $built "but compared on" $compared >&2
  exit 1
fi
echo "check-aarch64: compared on" $compared

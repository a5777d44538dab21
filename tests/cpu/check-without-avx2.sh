#!/usr/bin/env bash
# The program on a CPU without AVX2, emulated: the unit tests of the casts,
# the scene and the copy pass there, and the renderer gives the same bytes as
# on this machine's own CPU, whichever cast and vector code each one chose.
# usage: check-without-avx2.sh UNIT_TESTS RENDERER
set -euo pipefail
tests=$1
render=$2
emulate=(qemu-x86_64 -cpu Nehalem)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

QT_QPA_PLATFORM=offscreen "${emulate[@]}" "$tests" \
  --gtest_filter='Cast*:FastCast*:RayTable*:Scene*:RowCopy*:Surface*:Fault.*' > "$scratch/tests.log"
cat "$scratch/tests.log"
# The emulated CPU must really lack AVX2, or the comparison below checks nothing.
grep -q "this CPU has no AVX2" "$scratch/tests.log" ||
  { echo "check-without-avx2: the emulated CPU has AVX2" >&2; exit 1; }

for case in "1 0,0" "57 -600,600" "150 600,-600" "200 123,-45"; do
  read -r frames light <<<"$case"
  "$render" --frames "$frames" --light "$light" --raw "$scratch/native.raw"
  "${emulate[@]}" "$render" --frames "$frames" --light "$light" --raw "$scratch/emulated.raw"
  cmp "$scratch/native.raw" "$scratch/emulated.raw" ||
    { echo "check-without-avx2: frame $frames, light $light differs without AVX2" >&2; exit 1; }
done
echo "check-without-avx2: same bytes with and without AVX2"

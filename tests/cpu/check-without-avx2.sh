#!/usr/bin/env bash
# The program on a CPU without AVX2, emulated: the unit tests of the casts,
# the scene and the copy pass there, and the renderer gives the same bytes as
# on this machine's own CPU, whichever cast and vector code each one chose.
# The whole program, too, casts its frames fast on the best instruction set
# each emulated CPU has.
# usage: check-without-avx2.sh UNIT_TESTS RENDERER FAULT_PROBE
set -euo pipefail
tests=$1
render=$2
probe=$3
emulate=(qemu-x86_64 -cpu Nehalem)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='Vector/FastCast.*EdgeCases/*' > "$scratch/native.log"
QT_QPA_PLATFORM=offscreen "${emulate[@]}" "$tests" \
  --gtest_filter='Cast*:FastCast*:RayTable*:Scene*:RowCopy*:Surface*:Fault.*:Vector/*' > "$scratch/tests.log"
cat "$scratch/tests.log"
# The emulated CPU must really lack AVX2, or the comparison below checks
# nothing; between them the two CPUs must run every instruction set built in.
# The fast cast's tests are named after the instruction set they ran on.
compared() {
  sed -n 's|^\[       OK \] Vector/FastCast\.[A-Za-z]*/\([A-Z0-9_]*\) .*|\1|p' "$@" | sort -u
}
if compared "$scratch/tests.log" | grep -qx AVX2; then
  echo "check-without-avx2: the emulated CPU has AVX2" >&2
  exit 1
fi
built=$(sed -n 's/^fast cast built for: //p' "$scratch/tests.log" | tr ' ' '\n' | sort -u)
all=$(compared "$scratch/native.log" "$scratch/tests.log")
if [ -z "$built" ] || [ "$built" != "$all" ]; then
  echo "check-without-avx2: built for" $built "but compared on" $all >&2
  exit 1
fi

for case in "1 0,0" "57 -600,600" "150 600,-600" "200 123,-45"; do
  read -r frames light <<<"$case"
  "$render" --frames "$frames" --light "$light" --raw "$scratch/native.raw"
  "${emulate[@]}" "$render" --frames "$frames" --light "$light" --raw "$scratch/emulated.raw"
  cmp "$scratch/native.raw" "$scratch/emulated.raw" ||
    { echo "check-without-avx2: frame $frames, light $light differs without AVX2" >&2; exit 1; }
done
for case in "Nehalem SSSE3" "Westmere SSE4"; do
  read -r cpu expected <<<"$case"
  report=$(env -i PATH="$PATH" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$scratch" \
    GLOWORBS_PROBE_FAULT=report-cast qemu-x86_64 -cpu "$cpu" "$probe" 2>&1)
  [ "$report" = "cast: fast 30 plain 0 target $expected" ] ||
    { echo "check-without-avx2: on $cpu the program said: $report" >&2; exit 1; }
done
echo "check-without-avx2: same bytes with and without AVX2, and the program's own choice on each CPU"

#!/usr/bin/env bash
# What the compact player adds to an executable, for the builds the build
# directory has: every operation (as configured), the realistic set's
# operations and the showcase's. Each size probe (player/compact/size_probe.c)
# is linked with a build of the player and once with stubs; the difference is
# the player: its code and data in the stripped executable (the text and
# data that `size` counts; the file itself grows in steps of the segments'
# alignment), and the stripped executable packed as a raw LZMA stream at xz
# preset 9e (the measure of programs, too).
#
# It also checks that a build with a list of operations holds the plain
# forms of those operations and of no other: the linker dropped the rest.
# Usage: compact_player_size.sh BUILD_DIR
set -euo pipefail
build=$1
dir="$build/player/compact"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # probe -> "code packed"
  strip -o "$work/probe" "$1"
  local code
  code=$(size "$work/probe" | awk 'NR == 2 { print $1 + $2 }')
  echo "$code $(xz --format=raw --lzma1=preset=9e -c "$work/probe" | wc -c)"
}

read -r stub_code stub_packed < <(measure "$dir/compact_size_probe_stub")
printf '%-40s %10s %10s\n' "compact player build" "stripped" "packed"
for build in ":as configured" "_texture_set:the realistic set's operations" "_showcase:showcase.bin's operations"; do
  probe="$dir/compact_size_probe${build%%:*}"
  [ -x "$probe" ] || continue
  read -r code packed < <(measure "$probe")
  printf '%-40s %10d %10d\n' "${build#*:}" $((code - stub_code)) $((packed - stub_packed))
done

# The plain form each operation's records call, by the name QGEN_USES_ gives it.
declare -A function=(
  [CREATE_ENVIROTMENT]=GenerateEnvirotment [CREATE_SUB]=GenerateSub [CREATE_SINE]=GenerateSine
  [CREATE_CLEAR]=ClearLayer [CREATE_PERLIN]=GeneratePerlin [CREATE_CELLS]=GenerateCells
  [DISTORT_SINE]=DistortSine [DISTORT_OFFSET]=DistortOffset [DISTORT_TWIRL]=DistortTwirl
  [DISTORT_MAP]=DistortMap [LAYER_SHADE]=ShadeLayer [COLOR_SINUS]=ColorSinus [COLOR_SCALE]=ColorScale
  [COLOR_EMBOSS]=ColorEmboss [COLOR_HSV]=ColorHsv [COLOR_MAP_HSV]=ColorMapHsv [BLURS_NORMAL]=BlurNormal
  [COLOR_COLORIZE]=ColorizeLayer [BLURS_MEDIAN]=BlurMedian [BLURS_DIRECT]=BlurDirect
)
failed=0
checked=0
for name in texture_set showcase; do
  probe="$dir/compact_size_probe_$name" header="$dir/${name}_program.h"
  [ -x "$probe" ] || continue
  symbols=$(nm -C "$probe")
  for operation in "${!function[@]}"; do
    used=0 linked=0
    grep -q "#define QGEN_USES_$operation 1" "$header" && used=1
    grep -q "qgen::plain::${function[$operation]}(" <<< "$symbols" && linked=1
    if [ $used != $linked ]; then
      echo "the $name build $([ $used = 1 ] && echo lacks || echo holds) ${function[$operation]}" >&2
      failed=$((failed + 1))
    fi
    checked=$((checked + 1))
  done
done
echo "$((checked - failed)) passed, $failed failed"
[ $failed = 0 ]

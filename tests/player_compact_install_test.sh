#!/usr/bin/env bash
# Installs the compact player from the build tree into a fresh prefix, builds
# the C example against it as a production would (with pkg-config, and with
# CMake in a clean directory), and checks that the example writes the same
# layers as `qgen render` for every example program without text, and that
# a build without text says how many text records it stepped over.
# Usage: player_compact_install_test.sh BUILD_DIR SOURCE_DIR QGEN
set -euo pipefail
build=$1 source=$2 qgen=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component player_compact > /dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libqgen_player_compact.a' | head -n 1)")
test -f "$work/prefix/include/qgen/player.h"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c99 -Wall -Wextra -Werror -Os "$source/examples/player/player_example.c" \
  $(pkg-config --cflags --libs qgen_player_compact) -o "$work/example-pc"

cmake -S "$source/examples/player" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DQGEN_PLAYER=qgen_player_compact > /dev/null
cmake --build "$work/cmake" > /dev/null

passed=0
for program in "$source"/examples/*.bin; do
  name=$(basename "$program" .bin)
  mkdir -p "$work/$name/qgen" "$work/$name/pc" "$work/$name/cmake"
  "$work/example-pc" "$program" "$work/$name/pc" 2> "$work/$name/pc.txt"
  "$work/cmake/player_example" "$program" "$work/$name/cmake" 2> /dev/null
  diff -r "$work/$name/pc" "$work/$name/cmake"
  texts=$("$qgen" dump "$program" | grep -c ' create/text ' || true)
  if [ "$texts" = 0 ]; then
    "$qgen" render "$program" -o "$work/$name/qgen" > /dev/null
    diff -r "$work/$name/qgen" "$work/$name/pc"
  elif ! grep -q "text records were skipped" "$work/$name/pc.txt"; then
    # Built with text, the layers are render's.
    "$qgen" render "$program" -o "$work/$name/qgen" > /dev/null
    diff -r "$work/$name/qgen" "$work/$name/pc"
  else
    grep -q "^note: $texts text records were skipped" "$work/$name/pc.txt"
  fi
  passed=$((passed + 1))
done
echo "$passed passed, 0 failed"

#!/usr/bin/env bash
# Installs the player library from the build tree into a fresh prefix, builds
# the C example against it (with pkg-config, and with CMake in a clean
# directory), and checks that the example writes the same layers as
# `qgen render` for every example program.
# Usage: player_install_test.sh BUILD_DIR SOURCE_DIR QGEN
set -euo pipefail
build=$1 source=$2 qgen=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component player > /dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libqgen_player.so' | head -n 1)")

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c99 -Wall -Wextra -Werror "$source/examples/player/player_example.c" \
  $(pkg-config --cflags --libs qgen_player) -Wl,-rpath,"$libdir" -o "$work/example-pc"

cmake -S "$source/examples/player" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" > /dev/null
cmake --build "$work/cmake" > /dev/null

count=0
for program in "$source"/examples/*.bin; do
  name=$(basename "$program" .bin)
  mkdir -p "$work/$name/qgen" "$work/$name/pc" "$work/$name/cmake"
  "$qgen" render "$program" -o "$work/$name/qgen" > /dev/null
  "$work/example-pc" "$program" "$work/$name/pc"
  "$work/cmake/player_example" "$program" "$work/$name/cmake"
  diff -r "$work/$name/qgen" "$work/$name/pc"
  diff -r "$work/$name/qgen" "$work/$name/cmake"
  count=$((count + 1))
done
echo "$count passed, 0 failed"

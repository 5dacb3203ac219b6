#!/usr/bin/env bash
# Builds qgen with clang (build-clang/) and checks that it writes the same
# layers, byte for byte, as the gcc build in build/ for every kept program:
# the examples, the hostile programs and the seeded random corpus. The fast
# operations promise the same bytes whatever compiles them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQGEN_WERROR=ON \
  -DQGEN_BUILD_TESTS=OFF -DQGEN_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-clang -j "$jobs" --target qgen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
checked=0
differing=()
for program in examples/*.bin tests/data/hostile/*.bin tests/data/golden/*.bin; do
  rm -rf "$work/gcc" "$work/clang"
  build/qgen render "$program" -o "$work/gcc" > /dev/null 2>&1
  build-clang/qgen render "$program" -o "$work/clang" > /dev/null 2>&1
  if ! diff -rq "$work/gcc" "$work/clang" > /dev/null; then differing+=("$program"); fi
  checked=$((checked + 1))
done
if ((${#differing[@]})); then
  echo "gcc and clang builds write different layers for: ${differing[*]}" >&2
  exit 1
fi
echo "gcc and clang builds wrote the same layers for all $checked programs"

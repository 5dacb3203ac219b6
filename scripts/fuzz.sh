#!/usr/bin/env bash
# Builds the replay fuzzer with clang (libFuzzer, ASan, UBSan) and runs it for
# a bounded time: scripts/fuzz.sh [SECONDS] (default 60). The corpus starts
# from examples/ and the hostile programs and grows in build-fuzz/corpus (or
# in QGEN_FUZZ_CORPUS); anything the fuzzer finds is left in build-fuzz/ as
# crash-*, timeout-*.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/setup.sh > /dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQGEN_FUZZ=ON -DQGEN_BUILD_TESTS=OFF -DQGEN_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target replay_fuzzer
corpus="${QGEN_FUZZ_CORPUS:-build-fuzz/corpus}"
mkdir -p "$corpus"
cp examples/*.bin tests/data/hostile/*.bin "$corpus"/
# A hang is a bug too. Every record finishes well under a second in a normal
# build, but the sanitizers slow the heaviest (perlin at 255 octaves, blurs at
# radius 255) down to about a second each: inputs of at most 256 bytes (some
# 40 heavy records) stay far below the two-minute limit.
build-fuzz/fuzz/replay_fuzzer "$corpus" -artifact_prefix=build-fuzz/ \
  -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=256 -print_final_stats=1

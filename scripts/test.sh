#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. the unit, end-to-end and window tests, the compact player's among
#      them (build/);
#   2. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-asan/);
#   3. the fuzzers (libFuzzer, clang, ASan + UBSan): replay, assembler,
#      player and editor for 30 seconds each, starting from the example and
#      hostile programs and their listings (build-fuzz/; QGEN_FUZZ_SECONDS
#      sets the time of each);
#   4. the player libraries built without text, fast and compact, with their
#      tests (build-notext/);
#   5. qgen built with clang, writing the same layers as the gcc build for
#      every kept program (build-clang/).
# Warnings are errors in every stage. `bash scripts/test.sh quick` runs only
# the first stage.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

# Qt stays in ui/ (and the window tests): the other folders build without it.
if grep -rlE '#include [<"](Q|qt)' engine object program cost export render cli player include bench fuzz; then
  echo "Qt is included outside ui/ (files above)" >&2
  exit 1
fi

QGEN_WERROR=ON bash scripts/setup.sh
ctest --test-dir build --output-on-failure -j "$jobs"
if [ "${1:-}" = quick ]; then exit 0; fi

echo "== The tests again, under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQGEN_SANITIZE=ON -DQGEN_WERROR=ON \
  -DQGEN_BUILD_BENCHMARKS=OFF -DQGEN_PLAYER_COMPACT=ON > /dev/null
cmake --build build-asan -j "$jobs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== The fuzzers"
# From the seeds alone each time: the corpus that longer runs grow in
# build-fuzz/corpus takes many minutes just to load under the sanitizers.
rm -rf build-fuzz/corpus-quick
QGEN_FUZZ_CORPUS=build-fuzz/corpus-quick bash scripts/fuzz.sh "${QGEN_FUZZ_SECONDS:-30}"

echo "== The player libraries without text"
cmake -S . -B build-notext -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQGEN_WITH_TEXT=OFF -DQGEN_WERROR=ON \
  -DQGEN_PLAYER_ONLY=ON -DQGEN_PLAYER_COMPACT=ON > /dev/null
cmake --build build-notext -j "$jobs"
ctest --test-dir build-notext --output-on-failure -j "$jobs"

echo "== qgen built with clang against the gcc build"
bash scripts/compare_compilers.sh

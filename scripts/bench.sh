#!/usr/bin/env bash
# The benchmarks' set-up and the peer comparison: OpenCV for Python when it
# is missing, the benchmark programs, then bench/peer_compare.py.
#   bash scripts/bench.sh [BUILD_DIR]     (default build, configured with
#                                          QGEN_BUILD_BENCHMARKS=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
bash scripts/bench_setup.sh
cmake --build "$BUILD" -j2 --target ops_bench
/usr/bin/python3 bench/peer_compare.py "$BUILD"

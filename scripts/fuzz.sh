#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, ASan, UBSan) and runs each for a
# bounded time: scripts/fuzz.sh [SECONDS] [TARGET...] (default 60 seconds
# each, every target). The targets:
#   replay     opens arbitrary bytes as a program and replays it; starts from
#              examples/ and the hostile programs
#   assembler  assembles arbitrary text, lists what it made and assembles that
#              again; starts from the listings of those programs
#   player     replays through the player library's C interface, the host
#              stopping replays at arbitrary points; starts from the programs
#              with a first byte saying when to stop
#   editor     opens a program in the program editor, edits, undoes, redoes
#              and steps through it as the rest of the input says, and
#              compares the layers with a full replay; starts from those
#              programs of at most 255 bytes
# Each corpus grows in build-fuzz/corpus/TARGET (or under QGEN_FUZZ_CORPUS);
# anything a fuzzer finds is left in build-fuzz/ as TARGET-crash-*,
# TARGET-timeout-*.
set -euo pipefail
cd "$(dirname "$0")/.."
# fontconfig keeps allocations for the life of the process (more of them on a
# machine whose font cache was never built); the project's own leaks still fail.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(replay assembler player editor); fi
for target in "${targets[@]}"; do
  case "$target" in
    replay|assembler|player|editor) ;;
    *) echo "fuzz.sh: unknown target \"$target\": use replay, assembler, player or editor" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh > /dev/null
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQGEN_FUZZ=ON -DQGEN_BUILD_TESTS=OFF -DQGEN_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target replay_fuzzer assembler_fuzzer player_fuzzer editor_fuzzer qgen
corpora="${QGEN_FUZZ_CORPUS:-build-fuzz/corpus}"
seeds=(examples/*.bin tests/data/hostile/*.bin)

for target in "${targets[@]}"; do
  corpus="$corpora/$target"
  mkdir -p "$corpus"
  echo "== $target fuzzer, $seconds s"
  case "$target" in
    replay)
      cp "${seeds[@]}" "$corpus"/
      # Each input replays for at most 5 seconds, then it is stopped; the
      # sanitizers slow the heaviest passes (blurs at radius 255) to about a
      # second each, so a replay that has not stopped a minute later hangs.
      build-fuzz/fuzz/replay_fuzzer "$corpus" -artifact_prefix=build-fuzz/replay- \
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1
      ;;
    player)
      for program in "${seeds[@]}"; do
        for stop in 0 2 255; do
          { printf "\\x$(printf %02x "$stop")"; cat "$program"; } > "$corpus/$stop-$(basename "$program")"
        done
      done
      build-fuzz/fuzz/player_fuzzer "$corpus" -artifact_prefix=build-fuzz/player- \
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1
      ;;
    assembler)
      for program in "${seeds[@]}"; do
        build-fuzz/qgen dump "$program" > "$corpus/$(basename "$program" .bin).txt"
      done
      # The words of the listings, so that mutations keep to the language.
      dictionary=build-fuzz/assembler.dict
      {
        grep -ohE '[a-z_]+/[a-z_]+|[a-z_]+=' "$corpus"/*.txt | sort -u
        printf '%s\n' unknown '; cut short: ' ' of ' ' bytes' 0x '\x' '#' '"'
      } | sed 's/\\/\\\\/g; s/"/\\"/g; s/.*/"&"/' > "$dictionary"
      build-fuzz/fuzz/assembler_fuzzer "$corpus" -artifact_prefix=build-fuzz/assembler- \
        -dict="$dictionary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
        -print_final_stats=1
      ;;
    editor)
      # A seed is the program's length byte, the program, then a few
      # changes (an edit, a move, an undo, a redo).
      for program in "${seeds[@]}"; do
        size=$(stat -c %s "$program")
        [ "$size" -le 255 ] || continue
        { printf "\\$(printf %03o "$size")"; cat "$program"; printf '\x80\x01\x02\x05\x82\x02\x00\x00\x87\x00\x00\x00\x88\x00\x00\x00'; } \
          > "$corpus/$(basename "$program" .bin)"
      done
      # Inputs as small as the replay fuzzer's: a few heavy records at most.
      build-fuzz/fuzz/editor_fuzzer "$corpus" -artifact_prefix=build-fuzz/editor- \
        -max_total_time="$seconds" -timeout=120 -rss_limit_mb=4096 -max_len=320 -print_final_stats=1
      ;;
  esac
done

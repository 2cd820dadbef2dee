#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (build-fuzz) and runs them.
#
#   tools/run-fuzz.sh                  every harness once over its seed corpus (what CI runs)
#   tools/run-fuzz.sh SECONDS [NAME..] fuzz each named harness (default: all) for SECONDS,
#                                      keeping what it finds in build-fuzz/corpus/NAME and any
#                                      crashing input in build-fuzz/artifacts/
#
# FUZZ_BUILD_JOBS sets the build's parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-0}
shift || true

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON
cmake --build build-fuzz -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
out=build-fuzz/fuzz
passed=0
failed=0
while read -r name dict; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  mkdir -p build-fuzz/artifacts
  args=(-timeout=60 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/artifacts/$name-")
  if [ "$seconds" -gt 0 ]; then
    mkdir -p "build-fuzz/corpus/$name"
    args+=(-max_total_time="$seconds")
    [ -z "$dict" ] || args+=(-dict="$dict")
    corpus=("build-fuzz/corpus/$name" "$out/seeds/$name")
  else
    args+=(-runs=0)
    corpus=("$out/seeds/$name")
  fi
  echo "== fuzz_$name"
  if "$out/fuzz_$name" "${args[@]}" "${corpus[@]}" > "$out/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E "^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE)" "$out/$name.log" | tail -2 || true
  else
    failed=$((failed + 1))
    tail -40 "$out/$name.log"
  fi
done < "$out/harnesses.txt"
echo "fuzz harnesses: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

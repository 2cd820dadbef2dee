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
selected=("$@")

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

# The script engine's two harnesses, built on the engine alone at the build folder's top: the
# chunk loader over the chunks its seed maker writes, the text libraries from an empty corpus
# (their inputs are format strings and patterns, which it builds up quickly).
run_engine_harness() {
  local name=$1
  shift
  if [ "${#selected[@]}" -gt 0 ] && [[ " ${selected[*]} " != *" $name "* ]]; then return; fi
  mkdir -p build-fuzz/artifacts "build-fuzz/corpus/$name"
  local args=(-timeout=60 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/artifacts/$name-")
  if [ "$seconds" -gt 0 ]; then args+=(-max_total_time="$seconds"); else args+=("$@"); fi
  echo "== fuzz_$name"
  if "build-fuzz/fuzz_$name" "${args[@]}" "${corpora[@]}" > "build-fuzz/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E "^(INFO: seed corpus|#[0-9]+[[:space:]]+DONE)" "build-fuzz/$name.log" | tail -2 || true
  else
    failed=$((failed + 1))
    tail -40 "build-fuzz/$name.log"
  fi
}
rm -rf build-fuzz/seeds-lua_undump && mkdir -p build-fuzz/seeds-lua_undump
build-fuzz/fuzz_lua_undump_seeds build-fuzz/seeds-lua_undump
corpora=(build-fuzz/corpus/lua_undump build-fuzz/seeds-lua_undump)
run_engine_harness lua_undump -runs=0
corpora=(build-fuzz/corpus/lua_textlib)
run_engine_harness lua_textlib -runs=2000
echo "fuzz harnesses: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

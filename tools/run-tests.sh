#!/usr/bin/env bash
# Builds and runs every test twice: in a normal build (then installs it into a scratch prefix and
# builds the example host against that) and in an AddressSanitizer + UndefinedBehaviorSanitizer
# build; then the threaded test programs under ThreadSanitizer, and the fuzz harnesses over their
# seeds. Installs the dependencies first.
#
# Every stage runs even when an earlier one failed (a stage that needs a build which failed is
# counted as failed, not run), so that one failure hides no other result. The script ends with
# the list of stages that failed and a non-zero exit status when there is any.
#
# JOBS sets how many compiler and test jobs run at once in every build, the fuzz harnesses' build
# included (default: the number of processors), for a machine shared with other builds.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run-tests.sh: JOBS must be a positive number, not \"$jobs\"" >&2
  exit 2
fi

failed_stages=()
# The stages run in subshells: their test counts come back through this file.
summaries=$(mktemp)
trap 'rm -f "$summaries"' EXIT

# Runs the stage's command with errexit in a subshell of its own and sets `stage_ok` to 1 or 0.
# Neither the stage nor its subshell may be the test of an `if` or an operand of `||`: bash
# ignores errexit in everything such a command runs, and a stage whose middle step failed would
# go on and pass on its last step.
stage() {
  local name=$1
  shift
  echo "==== $name"
  ( set -e; "$@" )
  local rc=$?
  stage_ok=1
  if [ "$rc" -ne 0 ]; then
    echo "==== $name: FAILED (exit status $rc)"
    failed_stages+=("$name")
    stage_ok=0
  fi
}

# A stage that cannot run because what it needs failed: counted as failed.
not_run() {
  echo "==== $1: not run, $2 failed"
  failed_stages+=("$1 (not run)")
}

# ctest in build folder $1 with the further arguments, then its own count of the results from a
# JUnit report: ctest's summary counts a skipped test as passed ("100% tests passed" while a
# test the build cannot run was skipped), this one counts it apart. The stage fails when ctest
# does or when no test ran at all.
run_ctest() {
  local folder=$1
  shift
  local report=$PWD/$folder/ctest-results.xml
  rm -f "$report"
  local rc=0
  (cd "$folder" && ctest --output-on-failure -j "$jobs" --output-junit "$report" "$@") || rc=$?
  local passed=0 skipped=0 failed=0 disabled=0
  if [ -f "$report" ]; then
    # One <testcase ...> line per test; the tests' own output is escaped, so no line of it
    # starts a tag. A skipped test says so in the <skipped> line that follows its own.
    local counts
    counts=$(awk '
      /^[[:space:]]*<testcase / {
        status = ""
        if (match($0, /status="[a-z]*"/)) status = substr($0, RSTART + 8, RLENGTH - 9)
        if (status == "run") passed++
        else if (status == "disabled") disabled++
        else if (status == "notrun") pending++
        else failed++
        next
      }
      /^[[:space:]]*<skipped message="SKIP_/ { if (status == "notrun") { pending--; skipped++ } }
      END { print passed + 0, skipped + 0, failed + pending, disabled + 0 }' "$report")
    read -r passed skipped failed disabled <<< "$counts"
  else
    failed=1
  fi
  local total=$((passed + skipped + failed + disabled))
  local line="tests in $folder: $passed passed, $failed failed, $skipped skipped,"
  line+=" $disabled disabled, out of $total"
  echo "$line"
  echo "$line" >> "$summaries"
  [ "$rc" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

stage "dependencies" bash tools/install-deps.sh

# ---- the normal build, its tests, and the installed tree ----
# The README's first command configures this folder without tests and benchmarks; the cache
# would keep them off.
build_normal() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=ON \
    -DVELMORA_BUILD_BENCH=ON
  cmake --build build -j "$jobs"
}
stage "normal build" build_normal
if [ "$stage_ok" = 1 ]; then
  stage "normal tests" run_ctest build
  # The installed tree as a host uses it: the example host built against it with find_package
  # and with pkg-config, out of the source tree, and run.
  stage "install check" bash tools/check-install.sh build
else
  not_run "normal tests" "the normal build"
  not_run "install check" "the normal build"
fi

# ---- AddressSanitizer + UndefinedBehaviorSanitizer ----
build_asan() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage "ASan build" build_asan
if [ "$stage_ok" = 1 ]; then
  stage "ASan tests" run_ctest build-asan
else
  not_run "ASan tests" "the ASan build"
fi

# ---- ThreadSanitizer ----
# On the test programs that start threads only (built alone, so that the stage stays short). Any
# report ends the program and fails its test. The tests of the programs not built here show up
# as "<program>_NOT_BUILT" and are left out, as are the example host's runs.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan_targets=(test_core test_engine test_process test_rwlock test_catalog test_archive test_runtime test_scripthost
  test_uninstallerthreads)
build_tsan() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON -DVELMORA_BUILD_BENCH=OFF
  cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
}
stage "TSan build" build_tsan
if [ "$stage_ok" = 1 ]; then
  stage "TSan tests" run_ctest build-tsan -E '_NOT_BUILT$|^example_host'
else
  not_run "TSan tests" "the TSan build"
fi

# ---- fuzz harnesses (clang, libFuzzer): build them and run each over its seeds only ----
export FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$jobs}"
stage "fuzz seeds" bash tools/run-fuzz.sh
# ---- end of the fuzz harnesses ----

echo "==== summary"
cat "$summaries"
if [ "${#failed_stages[@]}" -gt 0 ]; then
  echo "run-tests.sh: ${#failed_stages[@]} stage(s) failed:"
  for name in "${failed_stages[@]}"; do echo "  $name"; done
  exit 1
fi
echo "run-tests.sh: every stage passed"

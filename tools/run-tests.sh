#!/usr/bin/env bash
# Builds and runs every test twice: in a normal build (then installs it into a scratch prefix and
# builds the example host against that) and in an AddressSanitizer + UndefinedBehaviorSanitizer
# build; then the threaded test programs under ThreadSanitizer.
# Installs the dependencies first.
#
# JOBS sets how many compiler and test jobs run at once in every build, the fuzz harnesses' build
# included (default: the number of processors), for a machine shared with other builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run-tests.sh: JOBS must be a positive number, not \"$jobs\"" >&2
  exit 2
fi
bash tools/install-deps.sh

# The README's first command configures this folder without tests and benchmarks; the cache
# would keep them off.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
# The installed tree as a host uses it: the example host built against it with find_package and
# with pkg-config, out of the source tree, and run.
bash tools/check-install.sh build

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# ThreadSanitizer, on the test programs that start threads only (built alone, so that the step
# stays short). Any report ends the program and fails its test. The tests of the programs not
# built here show up as "<program>_NOT_BUILT" and are left out, as are the example host's runs.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan_targets=(test_core test_engine test_process test_rwlock test_catalog test_archive test_runtime test_scripthost)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON -DVELMORA_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
(cd build-tsan && ctest --output-on-failure -j "$jobs" -E '_NOT_BUILT$|^example_host')

# ---- fuzz harnesses (clang, libFuzzer): build them and run each over its seeds only ----
FUZZ_BUILD_JOBS="${FUZZ_BUILD_JOBS:-$jobs}" bash tools/run-fuzz.sh
# ---- end of the fuzz harnesses ----

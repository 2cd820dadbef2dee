#!/usr/bin/env bash
# Builds and runs every test twice: in a normal build and in an AddressSanitizer +
# UndefinedBehaviorSanitizer build. Installs the dependencies first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# ---- fuzz harnesses (clang, libFuzzer): build them and run each over its seeds only ----
bash tools/run-fuzz.sh
# ---- end of the fuzz harnesses ----

#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need. Idempotent: when
# everything is present it only checks and returns.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev zlib1g-dev libminizip-dev libtinyxml-dev libutfcpp-dev libplist-dev
  libxml2-dev  # benchmarks and fuzzing only: the XPath and well-formedness reference
  libacl1-dev
  zip unzip
  patch
  clang-14 libclang-rt-14-dev
  ruby  # tests only: its library is one of the readable texts the diagnose mask is measured on
  # tests only: the JavaScript and TypeScript of widely used npm packages, more readable texts
  node-typescript node-lodash node-express node-axios node-yargs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # Another package manager may hold the lock (a fresh machine installing its own updates):
  # wait for it instead of failing at once.
  wait_for_lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${wait_for_lock[@]}" update
  apt-get "${wait_for_lock[@]}" install -y --no-install-recommends "${missing[@]}"
fi
# The script engine's pristine source tarball, cached outside the clone.
bash "$(dirname "$0")/fetch-lua-source.sh"

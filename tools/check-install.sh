#!/usr/bin/env bash
# Installs a finished build into a scratch prefix and uses it as an outside project would: the
# example host (examples/host/host.cpp, unchanged) is built out of the source tree twice, once
# with find_package(Velmora) and once with pkg-config, its tables made with the installed
# mkarchive, and both programs are run; as root, a Script.zip made with the installed
# mkscriptzip removes a product laid out in a sandbox with the installed purgona. Also checks that the installed tree holds only what a
# host should see: headers that compile on their own, no test or engine-private header, no
# path into the source or build tree (outside the programs' debugging sections), run paths that
# name the prefix's bin/ and library folder only, and a library planted in the prefix folder
# left unloaded.
#
#   tools/check-install.sh [build folder]        (default: build; already built)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build=$(cd "${1:-build}" && pwd)
example=$source_dir/examples/host

# Under /tmp (root's, sticky): run as root, the library takes the example's tables only from
# folders that no other user can change.
scratch=$(mktemp -d "/tmp/velmora-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() {
  echo "install check: $*" >&2
  exit 1
}
trap 'echo "install check: a step failed at line $LINENO" >&2' ERR

cmake --install "$build" --prefix "$prefix" >/dev/null

# ---- what is installed ----
for header in "$prefix"/include/velmora/*.h; do
  name=${header##*/}
  if [[ -n $(find "$source_dir/tests" -name "$name" -print -quit) || $name == *Internal.h ]]; then
    fail "test or private header installed: $name"
  fi
  printf '#include <velmora/%s>\n' "$name" |
    g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - ||
    fail "$name does not compile on its own from the installed folder"
done
# The uninstaller's interface is the one C header: a C host includes it alone.
printf '#include <velmora/PurgonaInterface.h>\nint main(void) { return 0; }\n' |
  gcc -std=c99 -pedantic -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c - ||
  fail "PurgonaInterface.h does not compile as C99 from the installed folder"
if grep -rIl -F "$source_dir" "$prefix"; then
  fail "installed text files name the source or build tree (listed above)"
fi
# The programs run as root: a library found through any other run-path entry (the prefix folder
# itself, the current folder, the build tree) would run as root with them.
real_prefix=$(realpath "$prefix")
library=$(find "$prefix" -name 'libVelmora.so*' -type f -print -quit)
[[ -n $library ]] || fail "no libVelmora.so installed"
real_libdir=$(realpath "$(dirname "$library")")
while IFS= read -r -d '' file; do
  [[ $(head -c 4 "$file") == $'\x7fELF' ]] || continue  # data files lie beside a program
  runpath=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')
  [[ $runpath == *"$source_dir"* ]] && fail "${file#"$prefix"/}: run path into the tree: $runpath"
  [[ -n $runpath && ($runpath == :* || $runpath == *: || $runpath == *::*) ]] &&
    fail "${file#"$prefix"/}: run path with an empty entry (the current folder): $runpath"
  # Each entry, $ORIGIN read as the file's installed folder, must name bin/ or the library folder.
  origin=$(dirname "$file")
  IFS=: read -r -a entries <<< "$runpath"
  for entry in "${entries[@]}"; do
    resolved=${entry//'${ORIGIN}'/$origin}
    resolved=${resolved//'$ORIGIN'/$origin}
    [[ $resolved == /* ]] && resolved=$(realpath -m -- "$resolved") || resolved=
    [[ -n $resolved && ($resolved == "$real_prefix/bin" || $resolved == "$real_libdir") ]] ||
      fail "${file#"$prefix"/}: run-path entry $entry names neither bin/ nor the library folder"
  done
  # The debugging sections name the sources, as in any build with them; the rest may not.
  objcopy --strip-debug "$file" "$scratch/stripped"
  grep -qF "$source_dir" "$scratch/stripped" && fail "${file#"$prefix"/} names the source or build tree"
  rm -f "$scratch/stripped"
done < <(find "$prefix" -type f \( -path "*/bin/*" -o -name "*.so*" \) -print0)

# The shipped data files, together in the data folder.
if [[ -f $source_dir/data/CMakeLists.txt ]]; then
  for file in tables.dat scpt.dat; do
    [[ -f $prefix/share/velmora/$file ]] || fail "share/velmora/$file not installed"
  done
fi

# ---- the installed programs ----
if usage=$("$prefix/bin/mkarchive" 2>&1); then fail "mkarchive without arguments succeeded"; fi
[[ $usage == *tables_mac.xml* && $usage == *VERSION* ]] ||
  fail "mkarchive's usage does not name the entries of tables.dat"
if [[ -e $prefix/bin/purgona ]]; then
  for file in tables.dat scpt.dat; do
    [[ -f $prefix/bin/$file ]] || fail "bin/$file (beside purgona) not installed"
  done
  help=$("$prefix/bin/purgona" -h 2>&1) || fail "purgona -h failed: $help"
  [[ $help == *"Usage: $prefix/bin/purgona"* ]] || fail "purgona -h printed no help: $help"
fi
if usage=$("$prefix/bin/mkscriptzip" 2>&1); then fail "mkscriptzip without arguments succeeded"; fi
[[ $usage == *"Purgona_<Vendor>_<Product>_<n>_Uninstall"* ]] ||
  fail "mkscriptzip's usage does not name the entries of Script.zip"
# A copy of the library planted in the prefix folder itself is never the one loaded.
soname=$(readelf -d "$library" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
cp "$library" "$prefix/$soname"
for program in peluxdiagnose purgona; do
  [[ -e $prefix/bin/$program ]] || continue
  loaded=$(ldd "$prefix/bin/$program" | sed -n "s/^[[:space:]]*$soname => \(.*\) (0x.*/\1/p")
  [[ -n $loaded && $(realpath "$loaded") == "$(realpath "$library")" ]] ||
    fail "$program does not load the installed library but: ${loaded:-none}"
done
rm "$prefix/$soname"

mkdir "$scratch/data" "$scratch/no-tables"
(cd "$example" && "$prefix/bin/mkarchive" "$scratch/data/tables.dat" \
  tables_mac.xml tables_mac.xml VERSION VERSION)

# The example host's answers, as the in-tree test asks for them.
run_host() {
  local output
  output=$("$1" "$scratch/data") || fail "$2: the host failed: $output"
  [[ $output == *'Installed: product 1 "Example Product", version 2.1'* &&
     $output == *"Greet, version 1.5: 0 Hello, world!"* &&
     $output == *"Greet, version 2.1: 0 Good day, world!"* &&
     $output == *"Farewell: -2 "* ]] || fail "$2: unexpected output: $output"
  # A start that fails says why: the error trail names the data file and the folders looked in.
  if output=$("$1" "$scratch/no-tables" 2>&1); then fail "$2: the host started without tables"; fi
  [[ $output == "Pelux_Init: -1"$'\n'"Error trail:"$'\n'"Korvane Error: "* &&
     $output == *"tables.dat not found: \"$scratch/no-tables/tables.dat\""* ]] ||
    fail "$2: a failed start printed no error trail: $output"
}

# ---- the script archive: made with the installed mkscriptzip, run by the installed purgona ----
# In a throw-away sandbox (sandbox-run, built beside the demo): a product laid out as its bundle,
# the Mac's osascript a stand-in; purgona lists the product and removes it with the script.
sandbox_run=$build/tests/support/sandboxcore/sandbox-run
if [[ -e $prefix/bin/purgona && -x $sandbox_run && $(id -u) == 0 ]]; then
  printf '%s\n' '#!/bin/sh' 'rm -rf "/Applications/Sophos Anti-Virus.app" || exit 1' \
    'echo "Removed /Applications/Sophos Anti-Virus.app"' > "$scratch/sophos.sh"
  "$prefix/bin/mkscriptzip" "$prefix/bin/Script.zip" \
    Purgona_Sophos_Inc_Sophos_Antivirus_7_Uninstall="$scratch/sophos.sh" ||
    fail "the installed mkscriptzip made no Script.zip"
  cp "$source_dir/demo/osascript" "$scratch/osascript"
  cat > "$scratch/uninstall.sh" <<EOF
set -e
mkdir -p "/Applications/Sophos Anti-Virus.app/Contents"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<plist version="1.0"><dict>' \
  '<key>CFBundleIdentifier</key><string>com.sophos.sav</string>' \
  '<key>CFBundleName</key><string>Sophos Anti-Virus</string>' \
  '<key>CFBundleShortVersionString</key><string>7.3.2</string>' '</dict></plist>' \
  > "/Applications/Sophos Anti-Virus.app/Contents/Info.plist"
install -m 0755 "$scratch/osascript" /usr/bin/osascript
"$prefix/bin/purgona" -i
"$prefix/bin/purgona" -w 1 -u -s 8001
test ! -e "/Applications/Sophos Anti-Virus.app"
EOF
  output=$("$sandbox_run" "$scratch" -- /bin/bash "$scratch/uninstall.sh" 2>&1) ||
    fail "the installed purgona did not remove a product with the Script.zip made: $output"
  [[ $output == *"Name: Sophos Anti-Virus"* &&
     $output == *"Calling Uninstall for Sophos Anti-Virus 7.x"* &&
     $output == *"Removed /Applications/Sophos Anti-Virus.app"* ]] ||
    fail "the installed purgona listed or removed no product with the Script.zip made: $output"
fi

# ---- 1. CMake: find_package(Velmora) ----
mkdir "$scratch/cmake-host"
cat > "$scratch/cmake-host/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(host CXX)
find_package(Velmora REQUIRED)
add_executable(host $example/host.cpp)
target_link_libraries(host Velmora::Velmora)
EOF
cmake -S "$scratch/cmake-host" -B "$scratch/cmake-host/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >/dev/null || fail "find_package(Velmora) failed"
cmake --build "$scratch/cmake-host/build" >/dev/null || fail "the find_package build failed"
run_host "$scratch/cmake-host/build/host" "find_package"

# ---- 2. pkg-config ----
pc=$(find "$prefix" -name velmora.pc -print -quit)
[[ -n $pc ]] || fail "no velmora.pc installed"
export PKG_CONFIG_PATH=${pc%/*}
libdir=$(pkg-config --variable=libdir velmora)
# shellcheck disable=SC2046  # the flags are words
g++ "$example/host.cpp" $(pkg-config --cflags --libs velmora) -Wl,-rpath,"$libdir" \
  -o "$scratch/host-pc" || fail "the pkg-config build failed"
run_host "$scratch/host-pc" "pkg-config"

echo "install check: installed tree, script archive, find_package and pkg-config builds of the example host: ok"

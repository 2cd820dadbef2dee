#!/usr/bin/env bash
# Fetches the pristine source tarball of the script engine (Debian source package "lua5.1", its
# original upstream tarball only) into a cache outside the clone, so that configuring needs no
# network afterwards. apt runs with a private configuration: the machine's own package sources
# with source entries enabled, lists and downloads in a scratch folder; nothing under /etc changes.
set -euo pipefail

cache_dir=${VELMORA_CACHE_DIR:-/var/cache/velmora}
tarball=lua5.1_5.1.5.orig.tar.gz
sha256=2640fc56a795f29d28ef15e13c34a47e223960b0240e8cb0a82d9b0738695333

if [ -f "$cache_dir/$tarball" ] && echo "$sha256  $cache_dir/$tarball" | sha256sum -c --quiet - 2>/dev/null; then
  exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/sources.list.d" "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/download"

# Source entries made from the machine's binary entries (one-line and deb822 forms).
shopt -s nullglob
n=0
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$scratch/sources.list.d/src$n.list"
  n=$((n + 1))
done
for f in /etc/apt/sources.list.d/*.sources; do
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$scratch/sources.list.d/src$n.sources"
  n=$((n + 1))
done

apt_opts=(
  -o Dir::Etc::SourceList=/dev/null
  -o Dir::Etc::SourceParts="$scratch/sources.list.d"
  -o Dir::State::Lists="$scratch/lists"
  -o Dir::Cache="$scratch/cache"
  -o APT::Sandbox::User=root
)
apt-get "${apt_opts[@]}" -qq update
(cd "$scratch/download" && apt-get "${apt_opts[@]}" -qq source --download-only lua5.1 >/dev/null)

if ! echo "$sha256  $scratch/download/$tarball" | sha256sum -c --quiet -; then
  echo "fetch-lua-source: $tarball is missing or has an unexpected SHA-256" >&2
  exit 1
fi
mkdir -p "$cache_dir"
install -m 0644 "$scratch/download/$tarball" "$cache_dir/$tarball.tmp"
mv -f "$cache_dir/$tarball.tmp" "$cache_dir/$tarball"

#!/usr/bin/env bash
# Maintainer helper for the script engine's patch series (Lua/LuaLayer/patches).
#
#   tools/lua-patches.sh unpack DIR   unpack the pristine tarball into DIR (a new git repository),
#                                     commit it as "pristine", then apply every patch of the series
#                                     as one commit each; edit, amend, rebase or add commits there.
#   tools/lua-patches.sh export DIR   write the commits after "pristine" back as the series
#                                     (the old series files are replaced).
#
# Patch file names come from the commit subjects; keep one commit per concern.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
series="$root/Lua/LuaLayer/patches"
tarball=${VELMORA_LUA_TARBALL:-${VELMORA_CACHE_DIR:-/var/cache/velmora}/lua5.1_5.1.5.orig.tar.gz}

usage() { echo "usage: $0 unpack|export DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
dir=$2
git_q() { git -C "$dir" -c user.name="Velmora" -c user.email="velmora@localhost" "$@"; }

case "$1" in
  unpack)
    [ -f "$tarball" ] || { echo "missing $tarball: run tools/install-deps.sh" >&2; exit 1; }
    [ ! -e "$dir" ] || { echo "$dir exists already" >&2; exit 1; }
    mkdir -p "$dir"
    tar -xzf "$tarball" -C "$dir" --strip-components=1
    git -C "$dir" init -q
    git_q add -A
    git_q commit -q -m pristine
    git_q tag pristine
    for p in "$series"/*.patch; do
      [ -f "$p" ] || continue
      git_q am -q --whitespace=nowarn "$p" || { echo "patch $(basename "$p") does not apply" >&2; exit 1; }
    done
    echo "unpacked into $dir; commits after tag 'pristine' are the series"
    ;;
  export)
    git -C "$dir" rev-parse -q --verify pristine >/dev/null || { echo "$dir has no 'pristine' tag" >&2; exit 1; }
    mkdir -p "$series"
    rm -f "$series"/*.patch
    git_q format-patch -q --zero-commit --no-signature --no-numbered -o "$series" pristine..HEAD
    ls "$series"
    ;;
  *) usage ;;
esac

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures build/release, the build that ./play and the picture scripts
# share, only when needed: the first time, when packages were installed or
# removed since, or when the folder was configured otherwise. Ninja, whose
# build with nothing changed does nothing: with Makefiles, Qt's QML type
# registration is made again and the game relinked every time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cache="$build/CMakeCache.txt"
mkdir -p build
if [ -f "$cache" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=Ninja" "$cache"; then
  rm -rf "$build"
fi
if [ -f "$cache" ] && [ ! /var/lib/dpkg/status -nt "$cache" ] &&
  grep -qx "KORVALE_TESTS:BOOL=OFF" "$cache" && grep -qx "CMAKE_BUILD_TYPE:STRING=Release" "$cache"; then
  exit 0
fi
echo "Configuring the build..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_TESTS=OFF -DKORVALE_BENCH=OFF \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
touch "$cache"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian packages (korvale and korvale-tools, one CPack run) of
# this commit twice, in two build folders of different names, with
# SOURCE_DATE_EPOCH at the commit's time, and compares the two runs' packages
# byte for byte; then has lintian look at them. The packages are left in
# build/packages.
#
#   scripts/package.sh          (needs `scripts/install-deps.sh package`)
set -euo pipefail
cd "$(dirname "$0")/.."

export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
jobs="${JOBS:-$(nproc)}"
out=build/packages
rm -rf "$out"
mkdir -p "$out"
for run in a b; do
  # Folders of different names: neither may show in the packages.
  build="build/package-$run-$RANDOM"
  echo "Building the packages in $build..."
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALE_TESTS=OFF \
    -DKORVALE_BENCH=OFF -DKORVALE_GAME_BINDIR=games > "$build.log" 2>&1 ||
    { cat "$build.log"; exit 1; }
  cmake --build "$build" -j "$jobs" --target korvale chatfic >> "$build.log" 2>&1 ||
    { tail -50 "$build.log"; exit 1; }
  (cd "$build" && cpack -G DEB) >> "$build.log" 2>&1 || { tail -50 "$build.log"; exit 1; }
  mkdir -p "$out/$run"
  mv "$build"/*.deb "$out/$run/"
  rm -rf "$build" "$build.log"
done

status=0
for deb in "$out"/a/*.deb; do
  name="$(basename "$deb")"
  if cmp -s "$deb" "$out/b/$name"; then
    echo "identical: $name ($(sha256sum < "$deb" | cut -c1-16))"
  else
    echo "DIFFERENT: $name"
    status=1
  fi
done
mv "$out"/a/*.deb "$out/"
rmdir "$out/a"
# Kept for a look with diffoscope when they differ.
[ "$status" -ne 0 ] || rm -rf "$out/b"
for deb in "$out"/*.deb; do
  echo "lintian $(basename "$deb"):"
  lintian --info "$deb" || status=1
done
exit $status

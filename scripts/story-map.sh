#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's map of the bundled story with chatfic graph: the overview
# docs/story-map.svg and each block's map beside it (docs/story-map-blockN.svg),
# and PNGs of the overview and of block 0 (rsvg-convert and optipng come with
# install-deps.sh resources). A language other than en can be given.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh play
./scripts/install-deps.sh resources
build=build/release
# A release build is told where the story is (no folder of this machine is
# compiled in).
export KORVALE_RESOURCES="${KORVALE_RESOURCES:-$PWD/resources}"
./scripts/configure-release.sh
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target chatfic > /dev/null
rm -f docs/story-map.svg docs/story-map-block*.svg
"$build/chatfic" graph "resources/${1:-en}.lproj/Script.txt" -o docs/story-map.svg
for map in story-map story-map-block0; do
  rsvg-convert --background-color white "docs/$map.svg" -o "docs/$map.png"
  optipng -quiet -o2 "docs/$map.png"
done
echo docs/story-map*.svg docs/story-map.png docs/story-map-block0.png

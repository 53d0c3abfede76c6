#!/usr/bin/env bash
# Makes the README's map of the bundled story: docs/story-map.svg drawn by
# chatfic graph, and docs/story-map.png from it (rsvg-convert and optipng come
# with install-deps.sh resources). A language other than en can be given.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh play
./scripts/install-deps.sh resources
build=build/release
./scripts/configure-release.sh
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target chatfic > /dev/null
"$build/chatfic" graph "resources/${1:-en}.lproj/Script.txt" -o docs/story-map.svg
rsvg-convert --width 1300 --background-color white docs/story-map.svg -o docs/story-map.png
optipng -quiet -o2 docs/story-map.png
echo "docs/story-map.svg docs/story-map.png"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the README's pictures: the chat in play (the game plays its first
# choices on a fast clock, off screen, and saves the window) and the menu.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh play
build=build/release
# A release build is told where the story is (no folder of this machine is
# compiled in).
export KORVALE_RESOURCES="${KORVALE_RESOURCES:-$PWD/resources}"
./scripts/configure-release.sh
cmake --build "$build" -j "$(nproc)" --target korvale > /dev/null
QT_QPA_PLATFORM=offscreen "$build/ui/korvale" --screenshot docs/screenshot.png --choices "${1:-0,1}"
QT_QPA_PLATFORM=offscreen "$build/ui/korvale" --screenshot docs/menu.png --choices "${1:-0,1}" --menu
echo "docs/screenshot.png docs/menu.png"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates every image and sound of the game from our own drawings and
# synthesis: resources/images/*.png, the desktop icons (desktop/icons/) and
# resources/sounds/*.mp3.
#
# The results are committed, so neither the build nor ./test runs this. Its
# tools come from: scripts/install-deps.sh resources
#
#   scripts/make-resources.sh            # images and sounds
#   scripts/make-resources.sh images     # only the images
#   scripts/make-resources.sh sounds     # only the sounds
#
# The phone images are drawn at three pixels per point and named NAME@3x.png,
# which Qt Quick reads as 3x images (IMAGE_SUFFIX= changes the suffix), so
# BorderImage borders are given in points.
#
# The output is the same on every run: all randomness is seeded, sox runs in
# its repeatable mode, and the PNGs carry no time stamps.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$root/scripts/resources"
what="${1:-all}"

for tool in python3 rsvg-convert optipng sox lame; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool: run scripts/install-deps.sh resources" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ "$what" = all ] || [ "$what" = images ]; then
  echo "images..."
  mkdir -p "$root/resources/images"
  rm -f "$root"/resources/images/*.png
  python3 "$tools/images.py" "$root/resources/images" "$work/svg"

  # The installed game's icon in the hicolor theme: the drawing itself, and
  # PNGs for the sizes menus and docks ask for.
  id=org.korvale.Korvale
  icons="$root/desktop/icons"
  rm -rf "$icons"
  mkdir -p "$icons/scalable/apps"
  cp "$work/svg/app_icon.svg" "$icons/scalable/apps/$id.svg"
  for size in 16 24 32 48 64 128 256 512; do
    mkdir -p "$icons/${size}x${size}/apps"
    rsvg-convert -f png -w "$size" -h "$size" -o "$icons/${size}x${size}/apps/$id.png" \
      "$work/svg/app_icon.svg"
    optipng -quiet -o2 -strip all "$icons/${size}x${size}/apps/$id.png"
  done
fi

if [ "$what" = all ] || [ "$what" = sounds ]; then
  echo "sounds..."
  python3 "$tools/sounds.py" "$work/wav"
  out="$root/resources/sounds"
  mkdir -p "$out"
  rm -f "$out"/*.mp3

  # The music gets its room by running the reverb over two laps of the loop
  # and keeping the second: the first lap's echoes wrap into the start. The
  # 20 ms fades at the seam only matter to players that leave a gap between
  # laps: they hear a soft dip instead of a click.
  samples=$(soxi -s "$work/wav/music_bg.wav")
  sox -R "$work/wav/music_bg.wav" "$work/wav/music_bg.wav" "$work/music_2.wav"
  sox -R "$work/music_2.wav" "$work/music_room.wav" \
    reverb 55 45 100 100 25 highpass 35 lowpass 7500 \
    trim "${samples}s" "${samples}s" gain -n -3 fade q 0.02 -0 0.02
  lame --silent -q 2 -m j -b 128 --noreplaygain "$work/music_room.wav" "$out/music_bg.mp3"

  effect() { # name, then the sox effects that finish it
    local name="$1"
    shift
    sox -R "$work/wav/$name.wav" "$work/$name.wav" "$@" gain -n -1.5
    lame --silent -q 2 -m m -b 96 --noreplaygain "$work/$name.wav" "$out/$name.mp3"
  }
  effect button_tap highpass 120
  effect menu_tap highpass 90
  effect switch highpass 120
  effect msg_hero pad 0 0.15 reverb 22 50 35
  effect msg_player pad 0 0.15 reverb 22 50 35
  effect show_buttons pad 0 0.25 reverb 30 50 45
  effect rewind pad 0 0.8 reverb 40 50 70
fi

du -sh "$root/resources/images" "$root/resources/sounds" 2>/dev/null || true

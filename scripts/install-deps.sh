#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a task needs, by group:
#   install-deps.sh play        building and playing the game (./play)
#   install-deps.sh test        that, and what the tests, benchmarks and fuzz
#                               targets need (./test; the default)
#   install-deps.sh resources   remaking the images, sounds and the story map
#   install-deps.sh package     that of play, and making and checking the Debian
#                               package (cpack -G DEB, lintian)
# Idempotent: installs nothing when everything is present (one dpkg query),
# and uses sudo only when not root.
set -euo pipefail

play=(
  build-essential cmake ninja-build pkg-config
  libicu-dev libsqlite3-dev
  # chatfic graph: Graphviz's layout library (gvc, cgraph)
  libgraphviz-dev
  # the game window
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev
  # Sound: Qt's FFmpeg media back end, which the game chooses, is in
  # libqt6multimedia6; its dependencies bring FFmpeg's decoders (libavcodec,
  # libavformat, libswresample) and PulseAudio's client library, through
  # which it plays on the desktop's sound server (PulseAudio or PipeWire).
  libqt6multimedia6
  # FFmpeg's utility library's headers: the game routes FFmpeg's own log,
  # which it would print to the terminal, into its own
  libavutil-dev
  # QtQml's own qmldir: without it Qt's QML import scanner warns "qmldir file
  # not found" for every QtQuick import while building
  qml6-module-qtqml
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qt-labs-qmlmodels
  # Reading aloud: Qt's text-to-speech and its speech-dispatcher engine, and
  # the service itself with the espeak-ng voice (English and Russian)
  qt6-speech-dev qt6-speech-speechd-plugin speech-dispatcher speech-dispatcher-espeak-ng
)

test=(
  "${play[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  # chatfic graph's tests read the SVG with expat
  libexpat1-dev
  # the fuzz targets: libFuzzer and the sanitizers' runtimes come with clang
  clang libclang-rt-14-dev
  # the window's QML tests
  qml6-module-qttest
  # a private session bus for the tests of the desktop notifications
  dbus-daemon
  # the installed game's test: the desktop entry's and the metainfo's
  # validators, dbus-send and gdbus; it and the accessibility test run an X
  # server of their own, where xev hears the startup notification end
  desktop-file-utils appstream dbus-bin libglib2.0-bin xvfb xauth x11-utils
  # the accessibility test: the accessibility bus and an AT-SPI client that
  # reads the window as a screen reader does
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # the sound test: a PulseAudio server of its own with a null sink, recorded
  # with parec (pactl sets it up)
  pulseaudio pulseaudio-utils
  # chatfic po's tests: msgfmt checks what export writes, msgmerge marks the
  # changed texts of a translation fuzzy, msgunfmt reads a compiled catalogue back;
  # translate-toolkit's podebug makes the pseudo-translation a third language is tried with
  gettext translate-toolkit
  # bench/store-figures.sh: the syscall trace that shows no save waits on the
  # disk
  strace
)

# The images, sounds and the story map's picture are committed, so only
# scripts/make-resources.sh and scripts/story-map.sh need these.
# (fonts-liberation2: a face with Helvetica's widths, which Graphviz measures
# the map's labels with, so that the PNG of the map draws them as laid out)
resources=(
  python3 imagemagick librsvg2-bin optipng sox libsox-fmt-mp3 lame fonts-liberation2
)

# cpack's DEB generator takes the library dependencies from dpkg-shlibdeps.
package=(
  "${play[@]}"
  dpkg-dev lintian
)

case "${1:-test}" in
  play) packages=("${play[@]}") ;;
  test) packages=("${test[@]}") ;;
  resources) packages=("${resources[@]}") ;;
  package) packages=("${package[@]}") ;;
  *)
    echo "usage: $0 [play|test|resources|package]" >&2
    exit 2
    ;;
esac

declare -A installed=()
while read -r name; do
  installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$(NF-1) == "ok" && $NF == "installed" { print $1 }')
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

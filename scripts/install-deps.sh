#!/usr/bin/env bash
# Installs the Debian packages the project needs. Idempotent: installs nothing
# when everything is present, and uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libsqlite3-dev
  # chatfic graph: Graphviz's layout library (gvc, cgraph); its tests read the SVG with expat
  libgraphviz-dev libexpat1-dev
  # the fuzz targets: libFuzzer and the sanitizers' runtimes come with clang
  clang libclang-rt-14-dev
  # the game window
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev
  # QtQml's own qmldir: without it Qt's QML import scanner warns "qmldir file
  # not found" for every QtQuick import while building
  qml6-module-qtqml
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qtmultimedia qml6-module-qt-labs-qmlmodels
  # a virtual display for the screenshot script
  xvfb
  # a private session bus for the tests of the desktop notifications
  dbus-daemon
)

# The images, sounds and the story map's picture are committed, so only
# scripts/make-resources.sh and scripts/story-map.sh need these; they are
# installed on request alone: install-deps.sh --resources
# (fonts-liberation2: a face with Helvetica's widths, which Graphviz measures
# the map's labels with, so that the PNG of the map draws them as laid out)
resource_packages=(
  python3 imagemagick librsvg2-bin optipng sox libsox-fmt-mp3 lame fonts-liberation2
)
if [ "${1:-}" = "--resources" ]; then
  packages=("${resource_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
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

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the game into a temporary prefix and checks it as a desktop would
# see it: the desktop entry and the metainfo validate, the icons are in the
# theme, and the installed program plays from its prefix alone (the build and
# source folders out of its reach). Then, on a private session bus and an X
# server of its own (Xvfb, or Qt's offscreen screen without one): the bus
# starts the game through its D-Bus service, a second launch hands over to it
# and leaves with status 0, and the first goes on.
#
#   installed_game.sh BUILD_DIR
set -euo pipefail

if [ "${1:-}" = --on-bus ]; then
  shift
  on_bus=1
else
  on_bus=
fi
build="$1"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

id=org.korvale.Korvale
# Where the game's program is under the prefix (KORVALE_GAME_BINDIR).
gamedir="${KORVALE_GAME_BINDIR:-bin}"

if [ -z "$on_bus" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/korvale-install.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
  prefix="$work/prefix"
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }

  desktop="$prefix/share/applications/$id.desktop"
  [ -f "$desktop" ] || fail "no desktop entry at $desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  grep -qx "Exec=$prefix/$gamedir/korvale" "$desktop" || fail "the entry does not start $prefix/$gamedir/korvale"
  grep -qx "Categories=Game;AdventureGame;" "$desktop" || fail "categories"
  grep -q "^Name\[ru\]=" "$desktop" || fail "no Russian name"
  grep -q "^Comment\[ru\]=" "$desktop" || fail "no Russian comment"
  grep -qx "Exec=$prefix/$gamedir/korvale" "$prefix/share/dbus-1/services/$id.service" ||
    fail "the D-Bus service does not start $prefix/$gamedir/korvale"
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate"
  for icon in scalable/apps/$id.svg 16x16/apps/$id.png 48x48/apps/$id.png 128x128/apps/$id.png \
    256x256/apps/$id.png 512x512/apps/$id.png; do
    [ -s "$prefix/share/icons/hicolor/$icon" ] || fail "no icon $icon"
  done
  [ -x "$prefix/$gamedir/korvale" ] || fail "no korvale in $prefix/$gamedir"
  [ -x "$prefix/bin/chatfic" ] || fail "no chatfic in $prefix/bin"
  [ -f "$prefix/share/korvale/en.lproj/Script.txt" ] || fail "no resources in $prefix/share/korvale"
  grep -qx "StartupWMClass=korvale" "$desktop" || fail "the entry names no window class"
  for package in korvale korvale-tools; do
    grep -q "^License: MIT" "$prefix/share/doc/$package/copyright" ||
      fail "no licence in share/doc/$package/copyright"
  done
  grep -q "<project_license>MIT AND CC-BY-4.0</project_license>" \
    "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo names another licence"
  # A note for the Debian package's checker is the package's alone.
  [ ! -e "$prefix/share/lintian" ] || fail "a lintian override installed into a prefix"

  # The build folder's influence gone: nothing on PATH or in the environment
  # points at it, and the programs start from elsewhere.
  export PATH=/usr/bin:/bin
  unset KORVALE_RESOURCES
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
  mkdir -p "$HOME"
  cd "$work"

  # The installed terminal player reads the story of its prefix...
  printf 'q\n' | "$prefix/bin/chatfic" play > "$work/chatfic.log" 2>&1 ||
    { cat "$work/chatfic.log"; fail "the installed chatfic does not play"; }
  grep -q "The Seventh Bend" "$work/chatfic.log" || { cat "$work/chatfic.log"; fail "chatfic showed no story"; }
  # ... and only that: with the prefix's resources moved away it finds none.
  mv "$prefix/share/korvale" "$work/resources-away"
  if printf 'q\n' | "$prefix/bin/chatfic" play > "$work/chatfic-away.log" 2>&1 &&
    grep -q "The Seventh Bend" "$work/chatfic-away.log"; then
    fail "the installed chatfic played resources from outside its prefix"
  fi
  mv "$work/resources-away" "$prefix/share/korvale"

  # The bus that starts the game finds its service in the prefix.
  export XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share"
  dbus-run-session -- "$0" --on-bus "$prefix" || fail "on the session bus"
  echo "installed into $prefix: entry, metainfo, icons and the game all right"
  exit 0
fi

# --- On the private bus -------------------------------------------------------
prefix="$build"
work="$(dirname "$prefix")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

if command -v Xvfb > /dev/null; then
  Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 > "$work/display" 2> "$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb
else
  export QT_QPA_PLATFORM=offscreen
fi

# What a desktop session does at login: programs the bus starts get the
# display too.
dbus-update-activation-environment DISPLAY QT_QPA_PLATFORM

has_owner() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$id" | grep -q true
}

wait_for_owner() { # yes|no
  for _ in $(seq 600); do
    if has_owner; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 0.1
  done
  return 1
}

# Started by the bus, as a launcher does with a D-Bus activatable entry: the
# call returns once the game answers on its id. The argument is typed, as a
# launcher's is: gdbus would otherwise ask the game for its interface first,
# which a game still opening its window may answer too late.
gdbus call --session --dest $id --object-path /org/korvale/Korvale \
  --method org.freedesktop.Application.Activate '@a{sv} {}' > /dev/null ||
  fail "the bus could not start the game through its service"
has_owner || fail "the started game does not own $id"
started=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
  /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID "string:$id" |
  awk '{ print $2 }')
[ -n "$started" ] && kill -0 "$started" || fail "no process behind $id"
[ "$(readlink "/proc/$started/exe")" = "$prefix/$gamedir/korvale" ] ||
  fail "the bus started $(readlink "/proc/$started/exe"), not the installed game"
kill "$started"
wait_for_owner no || fail "the game started by the bus did not leave"

# Started from the command line, then a second launch: it hands over and
# leaves with status 0, before it would open (and wait on) the game's store;
# the first comes to the front and goes on. On X the first is launched as a
# launcher does, with a startup id, and its window ends the launcher's
# startup notification (the "remove" message on the root window).
if [ "$QT_QPA_PLATFORM" = xcb ]; then
  stdbuf -oL xev -root -event property > "$work/root-events.log" 2>&1 &
  pids+=($!)
  sleep 0.5
fi
DESKTOP_STARTUP_ID="korvale-test_TIME1" "$prefix/$gamedir/korvale" > "$work/first.log" 2>&1 &
first=$!
pids+=("$first")
wait_for_owner yes || { cat "$work/first.log"; fail "the first game never owned $id"; }
set +e
timeout 60 "$prefix/$gamedir/korvale" > "$work/second.log" 2>&1
status=$?
set -e
[ "$status" -eq 0 ] || { cat "$work/second.log"; fail "the second launch left with status $status"; }
if grep -qi "lock\|busy" "$work/second.log"; then
  cat "$work/second.log"
  fail "the second launch opened the game's store"
fi
for _ in $(seq 100); do grep -q "comes to the front" "$work/first.log" && break; sleep 0.1; done
grep -q "comes to the front" "$work/first.log" ||
  { cat "$work/first.log"; fail "the first game was not asked to come to the front"; }
kill -0 "$first" || { cat "$work/first.log"; fail "the first game is gone"; }
has_owner || fail "the first game no longer owns $id"
if [ "$QT_QPA_PLATFORM" = xcb ]; then
  for _ in $(seq 100); do grep -q "_NET_STARTUP_INFO_BEGIN" "$work/root-events.log" && break; sleep 0.1; done
  grep -q "_NET_STARTUP_INFO_BEGIN" "$work/root-events.log" ||
    { cat "$work/root-events.log"; fail "the game's window did not end the startup notification"; }
fi
echo "the bus starts the game; a second launch hands over and the first goes on"

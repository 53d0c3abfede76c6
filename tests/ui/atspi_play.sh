#!/bin/sh
# The AT-SPI test's session: a private session bus (dbus-run-session), the
# accessibility bus started on it, an X server of its own (xvfb-run) and a
# home folder of its own, so that the game starts as on a first launch.
# Usage: atspi_play.sh GAME FIXTURE SCRIPT BUS_LAUNCHER
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QUICK_CONTROLS_STYLE=Basic
exec xvfb-run -a -s "-screen 0 480x900x24" dbus-run-session -- sh -c '
  "$4" --launch-immediately &
  launcher=$!
  sleep 1
  /usr/bin/python3 "$3" "$1" "$2"
  status=$?
  kill $launcher 2>/dev/null
  exit $status' sh "$1" "$2" "$3" "$4"

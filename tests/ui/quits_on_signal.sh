#!/usr/bin/env bash
# The window quits as closing it does when the session ends (SIGTERM,
# SIGHUP) or Ctrl+C reaches it (SIGINT): within a few seconds, with status 0,
# and with the counters that only quitting writes (minutes played) in its
# store. Usage: quits_on_signal.sh KORVALE
set -euo pipefail
korvale=$1
dir=$(mktemp -d "${TMPDIR:-/tmp}/korvale-signal.XXXXXX")
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

for signal in TERM INT HUP; do
  data="$dir/$signal"
  mkdir -p "$data"
  store="$data/korvale/settings.sqlite"
  # No session bus: another game running here must not be asked to come to
  # the front instead.
  XDG_DATA_HOME="$data" DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/korvale-test-bus \
    "$korvale" > "$data/log" 2>&1 &
  pid=$!
  # The store is opened once the game may quit on a signal; a second more
  # and the story is under way.
  for _ in $(seq 600); do
    if [ -e "$store" ]; then break; fi
    sleep 0.1
  done
  sleep 1
  kill -"$signal" "$pid"
  status=""
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      break
    fi
    sleep 0.1
  done
  if [ -z "$status" ]; then
    echo "SIG$signal: the game did not quit within 10 s"
    exit 1
  fi
  pid=""
  if [ "$status" != 0 ]; then
    echo "SIG$signal: the game ended with status $status, not by quitting"
    cat "$data/log"
    exit 1
  fi
  written=$(sqlite3 "$store" "SELECT count(*) FROM settings WHERE key = 'minutesInGame'")
  if [ "$written" != 1 ]; then
    echo "SIG$signal: the minutes played were not written on quitting"
    exit 1
  fi
  echo "SIG$signal: quit cleanly"
done

#!/usr/bin/env bash
# Runs a command beside a PulseAudio server of its own whose only output is a
# null sink, so that a test can record exactly what the game plays. The
# server, its socket and its state live in a temporary folder and go with the
# command, and so does the speech service (speech-dispatcher) if the command
# started one. The command finds the sink's name in KORVALE_TEST_SINK.
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvale-sound.XXXXXX")
server=""
cleanup() {
  # speech-dispatcher, started on first use, listens on a socket in $dir
  pkill -f -- "--socket-path $dir/" 2>/dev/null || true
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

export HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir/config"
export PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/state"
export PULSE_SERVER="unix:$dir/native" KORVALE_TEST_SINK=korvale_test
unset PULSE_SINK PULSE_SOURCE

pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no \
  --log-target="file:$dir/pulseaudio.log" \
  --load="module-null-sink sink_name=$KORVALE_TEST_SINK rate=48000 channels=2" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" &
server=$!

for _ in $(seq 100); do
  if pactl info > /dev/null 2>&1; then break; fi
  sleep 0.1
done
if ! pactl info > /dev/null 2>&1; then
  echo "with_null_sink.sh: the PulseAudio server did not start:" >&2
  cat "$dir/pulseaudio.log" >&2 || true
  exit 1
fi
pactl set-default-sink "$KORVALE_TEST_SINK"

"$@"

#!/usr/bin/env bash
# Starts a private PulseAudio server for the audio tests and waits until it
# answers: one null sink ("Null Output", the default) and a native socket at
# DIR/native. Its process id goes to DIR/pid; stop-pulse.sh stops it by that id.
#
# Usage: start-pulse.sh PULSEAUDIO PACTL DIR
set -euo pipefail
pulseaudio="$1"
pactl="$2"
dir="$3"

# A server left behind by an interrupted run goes first.
"$(dirname "$0")/stop-pulse.sh" "$dir"

mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir" "$dir/runtime"
socket="$dir/native"

# Private HOME and XDG folders: the server reads no user's configuration and
# writes nothing outside DIR. -n loads no default script; --system=no lets it
# run as root (CI), with a warning. No real-time scheduling, no session bus.
env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
  XDG_CONFIG_HOME="$dir/home/.config" XDG_STATE_HOME="$dir/home/.state" \
  "$pulseaudio" --daemonize=no --system=no -n --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=stderr \
    --load="module-native-protocol-unix socket=$socket auth-anonymous=1" \
    --load="module-null-sink sink_name=tidewhelk_null" \
    </dev/null >"$dir/server.log" 2>&1 &
echo $! >"$dir/pid"

for _ in $(seq 200); do
  if PULSE_SERVER="unix:$socket" "$pactl" info >/dev/null 2>&1; then
    exit 0
  fi
  if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then
    echo "start-pulse: the server exited" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.05
done
echo "start-pulse: the server did not answer within 10 s" >&2
cat "$dir/server.log" >&2
"$(dirname "$0")/stop-pulse.sh" "$dir"
exit 1

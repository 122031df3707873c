#!/usr/bin/env bash
# Stops the server start-pulse.sh started in DIR, by its process id, and
# removes DIR. Nothing to do when it is not running.
#
# Usage: stop-pulse.sh DIR
set -euo pipefail
dir="$1"
pidfile="$dir/pid"

# Running, and not merely waiting to be reaped: the server's parent has exited,
# and whoever inherits it may reap it late.
running() {
  local state
  state="$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

if [ -f "$pidfile" ]; then
  pid="$(cat "$pidfile")"
  # Only that server: the id must still name a process serving our socket.
  if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "socket=$dir/native"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      running "$pid" || break
      sleep 0.05
    done
    if running "$pid"; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
fi
rm -rf "$dir"

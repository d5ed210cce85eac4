#!/bin/bash
# Runs a command on a fresh Xvfb display, in a private world: its own home,
# temporary and XDG folders under WORKDIR, no D-Bus session, settings in memory.
#   with_xvfb.sh WORKDIR COMMAND [ARG...]
# Xvfb picks a free display itself (-displayfd), so parallel runs do not collide.
set -u
work=$1
shift
rm -rf "$work"
mkdir -p "$work"/{home,tmp,data,config,cache,state,runtime}
chmod 700 "$work/runtime"

# Every wait here is bounded and says what it waited for.
start_limit=20 stop_limit=5

# -noreset: by default the server resets when its last client leaves, and a
# program connecting during the reset (the next step of a test) is refused.
# Its output goes to its log, not to the test's: a server that outlived this
# script must not hold the test's output open.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
stop_xvfb() {
  kill $xvfb 2>/dev/null || return
  local deadline=$((SECONDS + stop_limit))
  while kill -0 $xvfb 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  if kill -0 $xvfb 2>/dev/null; then
    echo "with_xvfb: Xvfb did not end within ${stop_limit} s of being asked to; killed it" >&2
    kill -KILL $xvfb 2>/dev/null
  fi
  wait $xvfb 2>/dev/null
}
trap stop_xvfb EXIT
# Xvfb writes its display number once it accepts connections. The bounds go
# by the clock, not by a count of short sleeps: on a busy machine those take
# far longer than they say.
deadline=$((SECONDS + start_limit))
while [ ! -s "$work/display" ] && kill -0 $xvfb 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
if [ ! -s "$work/display" ]; then
  if kill -0 $xvfb 2>/dev/null; then
    echo "with_xvfb: waited ${start_limit} s for Xvfb to accept connections (its display number); its log:" >&2
  else
    echo "with_xvfb: Xvfb ended before it accepted connections; its log:" >&2
  fi
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$(tr -d '\n' <"$work/display")"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SCRCPY_DIR KX_SELFTEST
"$@"

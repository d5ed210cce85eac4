#!/bin/bash
# Runs a command on a fresh Xvfb display, in a private world: its own home,
# temporary and XDG folders under WORKDIR, no D-Bus session, settings in memory.
#   with_xvfb.sh WORKDIR COMMAND [ARG...]
# Xvfb picks a free display itself (-displayfd), so parallel runs do not collide.
set -u
work=$1
shift
rm -rf "$work"
mkdir -p "$work"/{home,tmp,data,config,cache,runtime}
chmod 700 "$work/runtime"

# -noreset: by default the server resets when its last client leaves, and a
# program connecting during the reset (the next step of a test) is refused.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "with_xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$(tr -d '\n' <"$work/display")"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime" GSETTINGS_BACKEND=memory
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SCRCPY_DIR KX_SELFTEST KX_TRACE_FIRST_CALL
"$@"

#!/bin/bash
# Runs the built Kestrix (this script builds nothing; `make run` builds first).
# Without a display it starts a virtual one (Xvfb), says so, and about 8 s
# after start saves a screenshot of the window and prints its path.
# Runs until Ctrl-C, or for KX_RUN_SECONDS seconds when that is set.
#   KX_APP        the program (default: build/default/src/app/kestrix)
#   KX_SCREENSHOT where the screenshot goes (default: build/kestrix-window.png)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
app=${KX_APP:-$root/build/default/src/app/kestrix}
shot=${KX_SCREENSHOT:-$root/build/kestrix-window.png}
if [ ! -x "$app" ]; then
  echo "run_app: $app is not built yet (make run builds it)" >&2
  exit 1
fi

xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "${display_file:-}" ] && rm -f "$display_file"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "run_app: there is no display and Xvfb is not installed" >&2
    exit 1
  fi
  display_file=$(mktemp)
  # Xvfb chooses a free display number itself and reports it on fd 3.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ ! -s "$display_file" ]; then
    echo "run_app: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$display_file")"
  # No desktop session here: keep settings in memory instead of asking D-Bus.
  export GSETTINGS_BACKEND=memory
  echo "No display found: running Kestrix on a virtual display (Xvfb $DISPLAY)."
fi

"$app" &
app_pid=$!
echo "Kestrix is running (pid $app_pid). Stop it with Ctrl-C."
started=$SECONDS

if [ -n "$xvfb_pid" ]; then
  sleep 8
  if kill -0 "$app_pid" 2>/dev/null; then
    mkdir -p "$(dirname "$shot")"
    if "$root/scripts/app_screenshot.sh" "$shot"; then
      echo "Screenshot of the window: $shot"
    fi
  fi
fi

if [ -n "${KX_RUN_SECONDS:-}" ]; then
  while kill -0 "$app_pid" 2>/dev/null && [ $((SECONDS - started)) -lt "$KX_RUN_SECONDS" ]; do sleep 0.5; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "Ran for $KX_RUN_SECONDS s; stopping Kestrix."
    exit 0
  fi
fi
wait "$app_pid"
status=$?
app_pid=""
echo "Kestrix ended with status $status."
exit $status

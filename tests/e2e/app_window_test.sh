#!/bin/bash
# The real kestrix on a display of its own (run inside with_xvfb.sh), with the
# simulated tools as the scrcpy folder and self-test on: the page must make its
# round trips, the window must have its size limits, position and icon, and a
# second instance must start beside the first.
#   app_window_test.sh KESTRIX FAKE_TOOL SCREENSHOT_DIR
set -u
app=$1 fake=$2 shots=$3
work=$(dirname "$HOME")
fail=0
. "$(dirname "$0")/checks.sh"

tools="$work/tools"
mkdir -p "$tools" "$shots"
cp "$fake" "$tools/scrcpy" && cp "$fake" "$tools/adb"
printf '%s' '{"rules":[{"args":["--version"],"stdout":"scrcpy 3.3.1 <https://example.invalid>\n"}]}' \
  >"$tools/scrcpy.scenario.json"

ready="$TMPDIR/kestrix-ready.log"
export SCRCPY_DIR="$tools" KX_SELFTEST=1
"$app" >"$work/app1.log" 2>&1 &
first=$!
trap 'kill $first ${second:-} 2>/dev/null' EXIT

# The report is sent through the backend: the page and the backend talk.
check "the page writes its self-test report" wait_for 60 lines "$ready" 1
if ! kill -0 $first 2>/dev/null; then
  echo "kestrix ended early:"
  cat "$work/app1.log"
  exit 1
fi
echo "report: $(head -1 "$ready" 2>/dev/null)"
check "the report shows the page's brand" grep -q '"brand":"Kestrix"' "$ready"

window=$(xwininfo -root -tree | awk '/"Kestrix": \(/ {print $1; exit}')
check "a window titled Kestrix exists" test -n "$window"
if [ -n "$window" ]; then
  info=$(xwininfo -id "$window")
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  screen=$(xwininfo -root)
  width=$(awk '/Width:/ {print $2}' <<<"$info")
  height=$(awk '/Height:/ {print $2}' <<<"$info")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  screen_w=$(awk '/Width:/ {print $2}' <<<"$screen")
  screen_h=$(awk '/Height:/ {print $2}' <<<"$screen")
  check "initial size 1180x780 (is ${width}x${height})" test "$width" = 1180 -a "$height" = 780
  check "minimum size 960x640" grep -q "minimum size: 960 by 640" <<<"$hints"
  check "no maximum size" bash -c '! grep -q "maximum size" <<<"$1"' _ "$hints"
  dx=$((x - (screen_w - width) / 2)) dy=$((y - (screen_h - height) / 2))
  check "centred on the screen (at $x,$y)" test "${dx#-}" -le 1 -a "${dy#-}" -le 1
  check "the window has the program's icon, small and large" bash -c 'icons=$(xprop -id "$1" _NET_WM_ICON); grep -q "Icon (16 x 16)" <<<"$icons" && grep -q "Icon (128 x 128)" <<<"$icons"' _ "$window"
  import -window "$window" "$shots/kestrix-window.png" && echo "screenshot: $shots/kestrix-window.png"
fi
check "local storage lives in the data folder" test -d "$XDG_DATA_HOME/Kestrix/localstorage"
web=$(pgrep -P $first -f WebKitWebProcess | head -1)
check "the page's web process loaded the font module" grep -q kestrix-web-process.so "/proc/${web:-0}/maps"

# Several instances may run at once; each page writes its own report.
"$app" >"$work/app2.log" 2>&1 &
second=$!
check "a second instance starts and reports too" wait_for 60 lines "$ready" 2
check "both instances still run" kill -0 $first $second
exit $fail

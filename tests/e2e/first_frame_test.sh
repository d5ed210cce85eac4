#!/bin/bash
# With the dark theme saved, the real kestrix window is never white, from the
# first frame it shows to the painted page (run inside with_xvfb.sh).
#   first_frame_test.sh KESTRIX SHELL_PROBE SCREENSHOT_DIR
set -u
app=$1 probe=$2 shots=$3
work=$(dirname "$HOME")
mkdir -p "$shots"

# Save the dark theme the way a user does: the page's own toggle.
theme=$(timeout 60 "$probe" dark)
if [ "$theme" != '"dark"' ]; then
  echo "FAIL the probe could not switch the page to the dark theme (got: $theme)"
  exit 1
fi

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
trap 'kill $app_pid 2>/dev/null' EXIT

# Grab the window as often as possible from the moment it exists until the
# page has long been painted; record each frame's mean brightness (0..1).
frames=0 brightest=0 brightest_frame=
deadline=$((SECONDS + 30))
window=
while [ $SECONDS -lt $deadline ]; do
  if [ -z "$window" ]; then
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Kestrix": \(/ {print $1; exit}')
    [ -z "$window" ] && { sleep 0.02; continue; }
    shown=$SECONDS
  fi
  frame="$work/frame-$frames.png"
  import -window "$window" "$frame" 2>/dev/null || continue
  level=$(convert "$frame" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null) || continue
  if awk -v a="$level" -v b="$brightest" 'BEGIN { exit !(a > b) }'; then
    brightest=$level brightest_frame=$frame
  fi
  frames=$((frames + 1))
  [ $((SECONDS - shown)) -ge 8 ] && break
done

echo "frames: $frames, brightest mean: $brightest"
[ -n "$brightest_frame" ] && cp "$brightest_frame" "$shots/first-frame-brightest.png"
[ $frames -ge 2 ] || { echo "FAIL too few frames of the window were taken ($frames)"; cat "$work/app.log"; exit 1; }
# The dark page is about 0.1; a white or light frame is above 0.8.
if awk -v b="$brightest" 'BEGIN { exit !(b < 0.4) }'; then
  echo "ok   no frame of the window is light"
else
  echo "FAIL a frame of the window is light (mean $brightest): $shots/first-frame-brightest.png"
  exit 1
fi

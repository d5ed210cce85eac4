#!/bin/bash
# Saves a picture of the Kestrix window on $DISPLAY (the whole screen when the
# window cannot be found).
#   app_screenshot.sh OUTPUT.png
set -u
out=$1
window=$(xwininfo -root -tree 2>/dev/null | awk '/"Kestrix": \(/ {print $1; exit}')
target=${window:-root}
if command -v import >/dev/null; then
  import -window "$target" "$out"
elif command -v xwd >/dev/null && command -v convert >/dev/null; then
  xwd -silent $([ "$target" = root ] && echo -root || echo -id "$target") | convert xwd:- "$out"
else
  echo "app_screenshot: neither import nor xwd+convert is installed" >&2
  exit 1
fi

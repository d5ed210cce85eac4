#!/bin/bash
# Files dragged from another window onto the real kestrix (run inside
# with_xvfb.sh): the drop target shows while they hover, and on the drop the
# APK is installed and the other file copied, on the selected device, through
# the simulated adb, with the paths exactly as they are on disk.
#   drop_test.sh KESTRIX FAKE_TOOL DRAG_SOURCE SCREENSHOT_DIR
set -u
app=$1 fake=$2 source=$3 shots=$4
work=$(dirname "$HOME")
fail=0
. "$(dirname "$0")/checks.sh"

tools="$work/tools"
files="$work/放这里 drop"
mkdir -p "$tools" "$shots" "$files"
cp "$fake" "$tools/scrcpy" && cp "$fake" "$tools/adb"
printf '%s' '{"rules":[{"args":["--version"],"stdout":"scrcpy 3.3.1 <https://example.invalid>\n"}]}' \
  >"$tools/scrcpy.scenario.json"
cat >"$tools/adb.scenario.json" <<'JSON'
{"rules":[
  {"args":["devices","-l"],"stdout":"List of devices attached\nSER1 device product:p model:Phone_1 device:d transport_id:1\n"},
  {"args_prefix":["-s","SER1","install"],"stdout":"Performing Streamed Install\nSuccess\n"},
  {"args_prefix":["-s","SER1","push"],"stdout":"1 file pushed, 0 skipped.\n"}
]}
JSON
apk="$files/app 1.apk"
photo="$files/照片 #1.png"
printf 'apk' >"$apk"
printf 'png' >"$photo"

export SCRCPY_DIR="$tools"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
trap 'kill $app_pid ${source_pid:-} 2>/dev/null' EXIT
has_call() { grep -qF -- "$1" "$tools/adb.calls.jsonl" 2>/dev/null; }
# The page's first device listing: the window, its page and the backend are up.
check "the page lists the devices" wait_for 60 has_call '"args":["devices","-l"]'
sleep 1  # the page selects the listed device

window=$(xwininfo -root -tree | awk '/"Kestrix": \(/ {print $1; exit}')
check "a window titled Kestrix exists" test -n "$window"
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
w=$(awk '/Width:/ {print $2}' <<<"$info")
h=$(awk '/Height:/ {print $2}' <<<"$info")

"$source" "$apk" "$photo" "https://example.invalid/x.apk" >"$work/source.log" 2>&1 &
source_pid=$!
check "the drag source shows" wait_for 20 grep -q ready "$work/source.log"
sleep 0.5
xdotool mousemove 80 80 mousedown 1
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((80 + step * 10)) $((80 + step * 10))
  sleep 0.05
done
for step in 1 2 3 4 5; do
  xdotool mousemove $((x + w * step / 10 + 200)) $((y + h / 2))
  sleep 0.1
done
sleep 1
import -window root "$shots/drop-target.png" && echo "screenshot: $shots/drop-target.png"
xdotool mouseup 1
check "the drag ended" wait_for 20 grep -q "drag ended" "$work/source.log"

q() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1:], ensure_ascii=False, separators=(",", ":")))' "$@"; }
check "the APK is installed on the selected device" \
  wait_for 30 has_call "\"args\":$(q -s SER1 install -r "$apk")"
check "the other file is copied to the download folder" \
  wait_for 30 has_call "\"args\":$(q -s SER1 push -- "$photo" /sdcard/Download/)"
sleep 0.5
import -window "$window" "$shots/drop-outcome.png" && echo "screenshot: $shots/drop-outcome.png"
if [ $fail -ne 0 ]; then
  echo "--- adb calls"
  cat "$tools/adb.calls.jsonl"
  echo "--- app log"
  cat "$work/app.log"
fi
exit $fail

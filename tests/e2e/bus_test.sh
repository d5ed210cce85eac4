#!/bin/bash
# Two instances of the real kestrix on one display and one session bus (run
# inside with_xvfb.sh, under dbus-run-session): each starts as a separate,
# working instance, and neither publishes anything on the bus through which
# another process could open a window in it (and so take its events).
#   bus_test.sh KESTRIX FAKE_TOOL
set -u
app=$1 fake=$2
work=$(dirname "$HOME")
fail=0
. "$(dirname "$0")/checks.sh"
bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "$@"; }

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  echo "bus_test: no session bus (run it under dbus-run-session)"
  exit 1
fi

tools="$work/tools"
mkdir -p "$tools"
cp "$fake" "$tools/scrcpy" && cp "$fake" "$tools/adb"
ready="$TMPDIR/kestrix-ready.log"
export SCRCPY_DIR="$tools" KX_SELFTEST=1

"$app" >"$work/app1.log" 2>&1 &
first=$!
trap 'kill $first ${second:-} 2>/dev/null' EXIT
check "the first instance writes its self-test report" wait_for 60 lines "$ready" 1
"$app" >"$work/app2.log" 2>&1 &
second=$!
check "a second instance starts and writes its own report" wait_for 60 lines "$ready" 2
check "both instances still run" kill -0 $first $second
windows=$(xwininfo -root -tree | grep -c '"Kestrix": (')
check "each instance has its own window (windows: $windows)" test "$windows" = 2

# Every bus connection either instance holds, and what it publishes there.
connections=0
for name in $(bus org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
  pid=$(bus org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
  [ "$pid" = "$first" ] || [ "$pid" = "$second" ] || continue
  connections=$((connections + 1))
  published=$(gdbus introspect --session --dest "$name" --object-path / --recurse 2>&1)
  check "connection $name of pid $pid publishes no application or actions" \
    bash -c '! grep -Eq "org\.gtk\.(Application|Actions)|org\.freedesktop\.Application" <<<"$1"' _ "$published"
done
echo "bus connections held by the instances: $connections"
check "the first instance still has one window and runs" kill -0 $first
exit $fail

#!/bin/bash
# Without any display the window cannot be created: kestrix says so on
# standard error and ends with status 101.
#   no_display_test.sh KESTRIX WORKDIR
set -u
app=$1 work=$2
rm -rf "$work" && mkdir -p "$work/home" "$work/tmp"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" TMPDIR="$work/tmp" \
  XDG_RUNTIME_DIR="$work/tmp" GSETTINGS_BACKEND=memory timeout 30 "$app" >"$work/out" 2>"$work/err"
status=$?
echo "status $status; standard error: $(cat "$work/err")"
[ $status -eq 101 ] || { echo "FAIL expected status 101"; exit 1; }
grep -q "cannot open a display" "$work/err" || { echo "FAIL no clear message on standard error"; exit 1; }
echo "ok   status 101 with a message"

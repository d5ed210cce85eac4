#!/bin/bash
# Builds the Debian package from the build tree, unpacks it into a scratch
# root, checks what it holds and declares, runs lintian on it (errors fail),
# and starts the unpacked program until its page writes its self-test report.
# Runs inside with_xvfb.sh (display, private HOME and TMPDIR).
#   package_test.sh BUILD_DIR ICON_SIZES
set -u
build=$1
sizes=$2
work=$(dirname "$HOME")
fail=0
. "$(dirname "$0")/../e2e/checks.sh"

# --- the package ---------------------------------------------------------
# cpack stages and packs below its own folder; the build tree is only read.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  echo "FAIL cpack did not build the package:"
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL expected one .deb, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
echo "Recommends: $(field Recommends)"
has_dependency() { tr ',' '\n' <<<"$depends" | grep -q "^ *$1\( \|$\)"; }
check "package name kestrix" test "$(field Package)" = kestrix
check "depends on WebKitGTK 4.1" has_dependency libwebkit2gtk-4.1-0
check "depends on GTK 3" has_dependency libgtk-3-0
check "recommends adb" test "$(field Recommends)" = adb
check "section utils" test "$(field Section)" = utils
check "has a maintainer" test -n "$(field Maintainer)"
check "has a long description" bash -c 'test "$(dpkg-deb -f "$1" Description | wc -l)" -ge 2' _ "$deb"

# --- what it installs ----------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root"
app_id=dev.kestrix.Kestrix
for file in usr/bin/kestrix usr/bin/kestrix-cli usr/share/applications/$app_id.desktop \
  usr/share/metainfo/$app_id.metainfo.xml usr/share/doc/kestrix/copyright usr/share/man/man1/kestrix.1.gz \
  usr/share/man/man1/kestrix-cli.1.gz usr/share/man/zh_CN/man1/kestrix.1.gz usr/share/man/zh_CN/man1/kestrix-cli.1.gz \
  usr/lib/kestrix/web-extensions/kestrix-web-process.so; do
  check "installs /$file" test -s "$root/$file"
done
for size in $sizes; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  check "a ${size}x${size} PNG icon in the hicolor theme" \
    bash -c 'test "$(identify -format "%m %wx%h" "$1" 2>/dev/null)" = "PNG $2x$2"' _ "$icon" "$size"
done
# Anything else would be a file the install rules put there by mistake.
unexpected=$(cd "$root" && find . -type f | grep -v -e '^\./usr/bin/kestrix\(-cli\)\?$' \
  -e '^\./usr/lib/kestrix/web-extensions/kestrix-web-process\.so$' \
  -e '^\./usr/share/applications/' -e '^\./usr/share/metainfo/' -e '^\./usr/share/icons/hicolor/' \
  -e '^\./usr/share/doc/kestrix/' -e '^\./usr/share/man/\(zh_CN/\)\?man1/kestrix\(-cli\)\?\.1\.gz$')
check "nothing else installed${unexpected:+: $unexpected}" test -z "$unexpected"
for exe in usr/bin/kestrix usr/bin/kestrix-cli usr/lib/kestrix/web-extensions/kestrix-web-process.so; do
  check "${exe##*/} is stripped" bash -c '! readelf -S "$1" | grep -q -e "\.symtab" -e "\.debug_info"' _ "$root/$exe"
  check "${exe##*/} finds every library it needs" bash -c '! ldd "$1" | grep -q "not found"' _ "$root/$exe"
done
check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
check "the metainfo is valid" appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"

# lintian prints E: for errors; warnings and notes are shown, not failed on.
lintian --allow-root --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
sed 's/^/  lintian: /' "$work/lintian.log"
check "lintian finds no errors" test $lintian_status -eq 0

# --- the installed program ---------------------------------------------------
# The page is inside the executable: nothing from the build tree is needed.
ready="$TMPDIR/kestrix-ready.log"
KX_SELFTEST=1 "$root/usr/bin/kestrix" >"$work/app.log" 2>&1 &
app=$!
trap 'kill $app 2>/dev/null; wait $app 2>/dev/null' EXIT
check "the installed program's page writes its self-test report" wait_for 60 lines "$ready" 1
check "the report shows the page's brand" grep -q '"brand":"Kestrix"' "$ready"
check "the installed program still runs" kill -0 $app
web=$(pgrep -P $app -f WebKitWebProcess | head -1)
check "its web process loaded the installed font module" \
  grep -q "$root/usr/lib/kestrix/web-extensions/kestrix-web-process.so" "/proc/${web:-0}/maps"
[ $fail -eq 0 ] || { echo "kestrix said:"; cat "$work/app.log"; }
exit $fail

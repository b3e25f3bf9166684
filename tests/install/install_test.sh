#!/usr/bin/env bash
# install_test.sh <build> <c++ flags> <installed program>...
# `cmake --install` puts every program and file under the prefix it is
# given and nothing outside; with the prefix /usr the settings go to /etc and
# are kept when already there. Installed for real in a private folder, the
# systemd units pass `systemd-analyze verify` (when the tool is here) and a
# program builds against the installed headers, libraries and CMake package.
set -euo pipefail
build=$1 cxx_flags=$2
shift 2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kivinstall-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
# Stripped, and each tree removed once checked: the machine's disk is shared.
install_to() { cmake --install "$build" --strip "$@"; }

# Files (not folders) under root that are not under one of the given folders.
outside() {
  local root=$1; shift
  (cd "$root" && find . ! -type d | sed 's|^\./||' | grep -v -E "^($(IFS='|'; echo "$*"))/" || true)
}

echo "== another prefix: everything under it"
DESTDIR=$tmp/root install_to --prefix /kiv-prefix >"$tmp/install.log"
stray=$(outside "$tmp/root" kiv-prefix)
[ -z "$stray" ] || fail "installed outside the prefix: $stray"
p=$tmp/root/kiv-prefix
for program in "$@"; do [ -x "$p/$program" ] || fail "$program not installed"; done
for file in etc/kivagent.conf etc/kivserv.conf etc/xinetd.d/kivserv share/kiv/scenarios/default.json \
            share/snmp/kivagent.efs share/kivagent/snmpd-kivagent.conf include/vxllib/vxllib.h include/kel/kel.h \
            lib/cmake/kiv/kivConfig.cmake lib/systemd/system/kivdrvd.service lib/systemd/system/kivevent.service \
            lib/systemd/system/kivevlog.service lib/systemd/system/kivagent.service share/ruk/html/rukcl.htm; do
  [ -f "$p/$file" ] || fail "$file not installed"
done
[ "$(stat -c %a "$p/etc/kivagent.conf")" = 600 ] || fail "kivagent.conf is not mode 0600"
grep -q '^	server          = /kiv-prefix/sbin/kivserv$' "$p/etc/xinetd.d/kivserv" || fail "xinetd entry: $(grep server "$p/etc/xinetd.d/kivserv")"
grep -q '^definitions=/kiv-prefix/share/snmp/kivagent.efs$' "$p/etc/kivagent.conf" || fail "kivagent.conf names another definitions file"
grep -q '^ExecStart=/kiv-prefix/sbin/kivdrvd ' "$p/lib/systemd/system/kivdrvd.service" || fail "kivdrvd.service names another program"
if grep -rq -e '/usr/sbin' -e '/usr/share' "$p/etc" "$p/lib/systemd"; then fail "a file still names /usr"; fi
# Each launcher's desktop entry starts the installed launcher and names an
# icon installed at every size.
for launcher in rukstart kivstart; do
  entry=$p/share/applications/$launcher.desktop
  [ -f "$entry" ] || fail "$launcher.desktop not installed"
  grep -q "^Exec=/kiv-prefix/bin/$launcher\$" "$entry" || fail "$launcher.desktop: $(grep '^Exec' "$entry")"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -n "$icon" ] || fail "$launcher.desktop names no icon"
  for size in 16 24 32 48 64 128 256; do
    png=$p/share/icons/hicolor/${size}x$size/apps/$icon.png
    [ -f "$png" ] || fail "$icon.png ($size pixels) not installed"
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate $launcher.desktop"
  fi
done
rm -rf "$tmp/root"

echo "== the prefix /usr: settings in /etc, the rest in /usr, settings kept"
DESTDIR=$tmp/usr-root install_to --prefix /usr >"$tmp/install-usr.log"
stray=$(outside "$tmp/usr-root" usr etc)
[ -z "$stray" ] || fail "installed outside /usr and /etc: $stray"
for file in etc/kivagent.conf etc/kivserv.conf etc/xinetd.d/kivserv usr/lib/systemd/system/kivagent.service; do
  [ -f "$tmp/usr-root/$file" ] || fail "$file not installed"
done
grep -q '^	server          = /usr/sbin/kivserv$' "$tmp/usr-root/etc/xinetd.d/kivserv" || fail "xinetd entry for /usr"
echo "password=changed" >"$tmp/usr-root/etc/kivagent.conf"
DESTDIR=$tmp/usr-root install_to --prefix /usr >"$tmp/install-usr.log"
[ "$(cat "$tmp/usr-root/etc/kivagent.conf")" = password=changed ] || fail "an installed kivagent.conf was replaced"
rm -rf "$tmp/usr-root"

echo "== installed for real"
install_to --prefix "$tmp/p" >"$tmp/install-real.log"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$tmp"/p/lib/systemd/system/*.service || fail "systemd-analyze verify"
fi
consumer=$(dirname "$0")/consumer
cmake -S "$consumer" -B "$tmp/consumer" -DCMAKE_PREFIX_PATH="$tmp/p" -DCMAKE_CXX_FLAGS="$cxx_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$cxx_flags" >"$tmp/consumer.log" 2>&1 || { cat "$tmp/consumer.log"; fail "consumer configure"; }
cmake --build "$tmp/consumer" >>"$tmp/consumer.log" 2>&1 || { cat "$tmp/consumer.log"; fail "consumer build"; }
out=$("$tmp/consumer/consumer")
[ "$(echo "$out" | head -n 1)" = "invalid password" ] || fail "consumer printed: $out"
echo "ok"

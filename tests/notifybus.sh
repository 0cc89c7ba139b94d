#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test on a private D-Bus session of its own with a stand-in for the
# desktop's notification service (tests/fakenotifications.py), which writes
# every notification it is asked for into the file the test finds in
# BURMONY_NOTIFY_LOG. Skipped, with the reason, where a piece is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--inside" ]; then
  test=$2
  work=$3
  /usr/bin/python3 "$here/fakenotifications.py" "$work/notifications" "$work/ready" &
  service=$!
  for _ in $(seq 100); do
    [ -e "$work/ready" ] && break
    sleep 0.1
  done
  [ -e "$work/ready" ] || { kill $service 2> /dev/null; echo "the notification service did not start"; exit 1; }
  BURMONY_NOTIFY_LOG=$work/notifications "$test"
  rc=$?
  kill $service 2> /dev/null
  wait $service 2> /dev/null
  exit $rc
fi

test=$1
for tool in dbus-run-session /usr/bin/python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, dbus.service; from dbus.mainloop.glib import DBusGMainLoop; from gi.repository import GLib' \
  2> /dev/null || { echo "skipped: python3-dbus or python3-gi is missing"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dbus-run-session -- bash "$0" --inside "$test" "$work"

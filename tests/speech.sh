#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test with what a screen reader listens through, all of its own: an
# X server (Xvfb), a private D-Bus session with the accessibility bus and
# registry (AT-SPI), a window manager (openbox), and a listener (speechlistener.py) that writes down the
# events a screen reader speaks from, into the file the test reads
# ($BURMONY_SPEECH_EVENTS). Where Orca is installed, the test's heardByOrca
# runs again with Orca on the same bus, what it says written into
# $BURMONY_ORCA_SPEECH (orcaspeech.py). Skipped (77) with the reason where a
# piece is missing. Only the processes started here are ended.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = "--inside" ]; then
  test=$2
  events=$3
  /usr/libexec/at-spi-bus-launcher --launch-immediately > /dev/null 2>&1 &
  launcher=$!
  /usr/bin/python3 "$here/speechlistener.py" "$events" 2> "$events.err" &
  listener=$!
  for _ in $(seq 100); do
    [ -s "$events" ] && break
    sleep 0.1
  done
  if [ ! -s "$events" ]; then
    echo "the listener did not start:"
    cat "$events.err"
    kill $listener $launcher 2> /dev/null
    exit 1
  fi
  # First the listener alone; then, where Orca is installed, Orca on the
  # same bus hears the scenes again in a round of its own, so that neither
  # waits for the other.
  BURMONY_SPEECH_EVENTS=$events QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$test"
  rc=$?
  if [ -x /usr/bin/orca ]; then
    # In English, whatever the machine's language: Orca names a role
    # before the words ("notification …"), and the test knows it so.
    work=$(dirname "$events")
    mkdir -p "$work/orca-prefs" "$work/orca-home"
    env LC_ALL=C.UTF-8 LANGUAGE= XDG_CONFIG_HOME="$work/orca-home" XDG_DATA_HOME="$work/orca-home" \
      XDG_CACHE_HOME="$work/orca-home" /usr/bin/python3 "$here/orcaspeech.py" "$work/orca" "$work/orca-prefs" \
      > "$work/orca.err" 2>&1 &
    orca=$!
    for _ in $(seq 300); do
      grep -q "Screen reader on" "$work/orca" 2> /dev/null && break
      kill -0 $orca 2> /dev/null || break
      sleep 0.1
    done
    if grep -q "Screen reader on" "$work/orca" 2> /dev/null; then
      BURMONY_SPEECH_EVENTS=$events BURMONY_ORCA_SPEECH=$work/orca QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$test" heardByOrca
      orcarc=$?
    else
      echo "Orca did not start:"
      cat "$work/orca.err"
      orcarc=1
    fi
    kill $orca 2> /dev/null
    wait $orca 2> /dev/null
    [ $rc -ne 0 ] || rc=$orcarc
  fi
  kill $listener $launcher 2> /dev/null
  wait $listener $launcher 2> /dev/null
  exit $rc
fi

test=$1
for tool in Xvfb openbox dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2> /dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }

work=$(mktemp -d)
numberfile=$work/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$numberfile" > /dev/null 2>&1 &
xvfb=$!
wm=
trap 'kill $wm $xvfb 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$numberfile" ] && break
  sleep 0.1
done
[ -s "$numberfile" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$numberfile")
# A window manager, so that the windows become active and take the focus;
# the test waits until it does.
openbox --sm-disable > /dev/null 2>&1 &
wm=$!
export QT_QPA_PLATFORM=xcb
dbus-run-session -- bash "$0" --inside "$test" "$work/events"

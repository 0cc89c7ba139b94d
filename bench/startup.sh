#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the instructions (callgrind) and the peak resident memory of a start
# of the program against a bare Qt main window with one label, each from
# start until its first frame is on a private Xvfb display.
# Usage: bash bench/startup.sh [BUILD-FOLDER]   (needs valgrind and xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target bare_window startup_window > /dev/null
build=$(cd "$build" && pwd)

# The program leaves its lock, snapshot and settings files in the folder it
# runs in, and is ended before it could remove them: a folder of its own.
work=$(mktemp -d)

# A display of its own: Xvfb picks a free number and writes it to fd 3.
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 3> "$numberfile" > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$numberfile" "$work"' EXIT
for _ in $(seq 50); do
  [ -s "$numberfile" ] && break
  sleep 0.1
done
export DISPLAY=:$(cat "$numberfile")
unset QT_QPA_PLATFORM
cd "$work"

instructions() {
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2>&1
  callgrind_annotate "$out" 2> /dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
  rm -f "$out"
}
resident() {
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1
}

bare_i=$(instructions "$build/bench/bare_window")
ours_i=$(instructions "$build/bench/startup_window")
bare_m=$(resident "$build/bench/bare_window")
ours_m=$(resident "$build/bench/startup_window")
printf '%-14s %15s %12s\n' "" "instructions" "peak RSS"
printf '%-14s %15s %9.1f MiB\n' "bare window" "$bare_i" "$(echo "$bare_m / 1024" | bc -l)"
printf '%-14s %15s %9.1f MiB\n' "the program" "$ours_i" "$(echo "$ours_m / 1024" | bc -l)"
printf 'ratio          %15.2f\n' "$(echo "$ours_i / $bare_i" | bc -l)"

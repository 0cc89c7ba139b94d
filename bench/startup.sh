#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the instructions (callgrind) and the peak resident memory of a start
# of the program against a bare Qt main window with one label, each from
# start until its first frame is on a private Xvfb display. With
# --by-library it also lists where the instructions went, library by
# library (each one's own, not what it called), the largest difference
# first.
# Usage: bash bench/startup.sh [--by-library] [BUILD-FOLDER]   (needs valgrind and xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
bylibrary=false
if [ "${1:-}" = "--by-library" ]; then
  bylibrary=true
  shift
fi
build=${1:-build-rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target bare_window startup_window > /dev/null
build=$(cd "$build" && pwd)

# The program leaves its lock, snapshot and settings files in the folder it
# runs in, and is ended before it could remove them: a folder of its own.
# The callgrind profiles are kept beside it until the end.
work=$(mktemp -d)
profiles=$(mktemp -d)

# A display of its own: Xvfb picks a free number and writes it to fd 3.
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 3> "$numberfile" > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$numberfile" "$work" "$profiles"' EXIT
for _ in $(seq 50); do
  [ -s "$numberfile" ] && break
  sleep 0.1
done
export DISPLAY=:$(cat "$numberfile")
unset QT_QPA_PLATFORM
cd "$work"

# instructions NAME PROGRAM: the total, with the profile kept as NAME.
instructions() {
  local out=$profiles/$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2>&1
  callgrind_annotate "$out" 2> /dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
}
resident() {
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -n 1
}
# The instructions of a profile by the library they ran in, "count name".
libraries() {
  callgrind_annotate --threshold=100 "$profiles/$1" 2> /dev/null | awk '
    /^ *[0-9,]+ \(/ && !/PROGRAM TOTALS/ {
      n = $1; gsub(",", "", n)
      lib = "ld.so-inlined"
      if (match($0, /\[[^]]*\]$/)) lib = substr($0, RSTART + 1, RLENGTH - 2)
      sub(".*/", "", lib)
      sum[lib] += n
    }
    END { for (l in sum) print sum[l], l }' | sort -k2
}

bare_i=$(instructions bare "$build/bench/bare_window")
ours_i=$(instructions ours "$build/bench/startup_window")
bare_m=$(resident "$build/bench/bare_window")
ours_m=$(resident "$build/bench/startup_window")
printf '%-14s %15s %12s\n' "" "instructions" "peak RSS"
printf '%-14s %15s %9.1f MiB\n' "bare window" "$bare_i" "$(echo "$bare_m / 1024" | bc -l)"
printf '%-14s %15s %9.1f MiB\n' "the program" "$ours_i" "$(echo "$ours_m / 1024" | bc -l)"
printf 'ratio          %15.2f\n' "$(echo "$ours_i / $bare_i" | bc -l)"

if $bylibrary; then
  echo
  printf '%-40s %13s %13s %13s\n' "library" "bare window" "the program" "difference"
  join -1 2 -2 2 -a 1 -a 2 -e 0 -o 0,1.1,2.1 <(libraries bare) <(libraries ours) |
    awk '{ printf "%-40s %13d %13d %+13d\n", $1, $2, $3, $3 - $2 }' | sort -k4 -g -r |
    awk '$4 != 0'
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Counts the instructions (callgrind) of a half-move made at one window
# until the other, in the same process and joined over loopback, has
# carried it out and repainted: the timed part of BM_PeerMoveLatency
# (bench/bench_network.cpp), averaged over its half-moves. With
# --by-function it also lists the functions that took the most, each with
# what it called.
# Usage: bash bench/peermove.sh [--by-function] [BUILD-FOLDER]   (needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
byfunction=false
if [ "${1:-}" = "--by-function" ]; then
  byfunction=true
  shift
fi
build=${1:-build-rel}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" --target bench_network > /dev/null
build=$(cd "$build" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
half_moves=500
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/profile" \
  "$build/bench/bench_network" --benchmark_filter=BM_PeerMoveLatency > /dev/null 2>&1
total=$(callgrind_annotate "$work/profile" 2> /dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
printf 'instructions a half-move through both windows: %d (%d half-moves)\n' "$((total / half_moves))" "$half_moves"
if $byfunction; then
  callgrind_annotate --inclusive=yes --threshold=90 "$work/profile" 2> /dev/null | sed -n '/^Ir/,$p' | head -60
fi

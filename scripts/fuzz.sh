#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs
# each for SECONDS seconds on a copy of its seed corpus
# (tests/fuzz/corpus/<target>/). Fails when a target finds an input that
# crashes it; the input is kept in build-fuzz/findings/<target>/.
# JOBS limits the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS}
bash scripts/deps.sh

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DBURMONY_FUZZ=ON -DBURMONY_BENCH=OFF -DBURMONY_SANITIZE=OFF
cmake --build build-fuzz --target fuzz -j "${JOBS:-$(nproc)}"

# AddressSanitizer records where each block was allocated, unwinding by
# frame pointers: through Qt's and libsodium's frames, which keep none, the
# frames beyond the first two are whatever the stack holds, so every run
# adds stacks that are new to the sanitizer's table, and a long run grows by
# gigabytes. Two frames name the allocation's place; a finding is run again
# with the sanitizer's defaults to see more.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=2:quarantine_size_mb=64}

failed=()
while read -r name binary; do
  corpus=build-fuzz/corpus/$name
  findings=build-fuzz/findings/$name
  rm -rf "$corpus"
  mkdir -p "$corpus" "$findings"
  if [ -d "tests/fuzz/corpus/$name" ]; then
    cp -R "tests/fuzz/corpus/$name/." "$corpus/"
  fi
  echo "== $name: $seconds s"
  # libFuzzer reports every new input; the log keeps that, the output shows
  # the end: the final statistics, or the finding.
  log=build-fuzz/$name.log
  if ! "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    > "$log" 2>&1; then
    failed+=("$name")
    tail -n 60 "$log"
  else
    tail -n 12 "$log"
  fi
done < build-fuzz/fuzz-targets.txt

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found crashes in: ${failed[*]} (inputs in build-fuzz/findings/; run one again as"
  echo "  ASAN_OPTIONS= build-fuzz/tests/fuzz/TARGET INPUT   for the sanitizer's whole stacks)"
  exit 1
fi

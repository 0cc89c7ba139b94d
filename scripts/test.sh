#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test headless: once as
# built for use (warnings are errors), once under AddressSanitizer and
# UndefinedBehaviorSanitizer; then the fuzz targets (the peer's bytes, the
# settings file) get a minute each, and the Debian package is built, checked
# by lintian, installed and started, and its manual pages shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBURMONY_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBURMONY_WERROR=ON -DBURMONY_SANITIZE=ON \
  -DBURMONY_BENCH=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

JOBS=$jobs bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

# The Debian package: checked by Debian's own checker (a warning fails the
# run as an error does), its manual pages shown by man, installed as a user
# would install it, and the installed program started without a display.
# The pages are read from the package itself: some machines leave manual
# pages out when installing.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
rm -f build-test/burmony_*.deb
(cd build-test && cpack -G DEB > /dev/null)
deb=$(ls build-test/burmony_*.deb)
lintian --fail-on error,warning "$deb"
rm -rf build-test/deb-contents
dpkg-deb -x "$deb" build-test/deb-contents
for page in usr/share/man/man6/Burmony.6.gz usr/share/man/ru/man6/Burmony.6.gz; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "build-test/deb-contents/$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "man warns on $page:"; echo "$warnings"; exit 1; }
done
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --reinstall "./$deb"
env -u DISPLAY -u QT_QPA_PLATFORM /usr/games/Burmony --version

# CTest's summary of the main run closes the output.
ctest --test-dir build-test -j "$jobs" | tail -n 3

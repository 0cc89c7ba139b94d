#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, whatever the build, the program and the
# tests need and the machine does not have yet.
set -euo pipefail

packages=(
  cmake g++ ninja-build
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n pkg-config libxcb1-dev
  libminiupnpc-dev libsodium-dev libcanberra-dev
  xvfb openbox
  dbus-daemon at-spi2-core python3-pyatspi python3-dbus python3-gi
  fonts-liberation2
  libbenchmark-dev
  unrtf qt6ct
  iproute2 nftables miniupnpd-nftables
  desktop-file-utils appstream dpkg-dev file lintian man-db
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, from Debian's packages, whatever the build, the program and the
# tests need and the machine does not have yet.
set -euo pipefail

packages=(
  cmake g++ ninja-build
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n pkg-config libxcb1-dev
  libminiupnpc-dev libsodium-dev libcanberra-dev libnice-dev libopendht-dev
  xvfb openbox
  dbus-daemon at-spi2-core python3-pyatspi python3-dbus python3-gi orca
  fonts-liberation2
  libbenchmark-dev
  unrtf qt6ct
  iproute2 nftables miniupnpd-nftables dhtnode coturn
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
# The lab of tests/natlab.sh starts an OpenDHT node and a TURN server of its
# own in namespaces of its own. Debian's packages would start theirs as
# services on a machine run by systemd (the dhtnode service joins the
# public network, coturn's unit ignores /etc/default/coturn): masked before
# they are installed, they never start.
if [ -d /run/systemd/system ]; then
  for service in dhtnode coturn; do
    case " ${missing[*]} " in
      *" $service "*) $sudo systemctl mask "$service.service" > /dev/null ;;
    esac
  done
fi
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"

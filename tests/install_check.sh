#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a temporary prefix and checks what a desktop finds
# there: the program, its launcher, its icon at every size and its AppStream
# description, the two validators' verdicts, and the installed program's
# answer to --version without a display.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

id=org.example.Burmony
expected=(bin/Burmony share/applications/$id.desktop share/metainfo/$id.metainfo.xml)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/Burmony" --version)
[ "$(head -n 1 <<< "$version")" = "Burmony 0.67" ] || { echo "unexpected --version: $version"; exit 1; }
grep -q 'GPL-3.0-or-later' <<< "$version" || { echo "--version names no licence: $version"; exit 1; }
echo "installed and valid: ${#expected[@]} files"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a temporary prefix and checks what a desktop finds
# there: the program among the games, its launcher, its icon at every size,
# its AppStream description, its manual page in English and Russian, the
# licence and changelog, the handbook with every picture it names, the two
# validators' verdicts, man's rendering of the pages, and the installed
# program's answer to --version without a display.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

id=org.example.Burmony
expected=(games/Burmony share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/man/man6/Burmony.6.gz share/man/ru/man6/Burmony.6.gz
  share/doc/burmony/copyright share/doc/burmony/changelog.gz share/doc/burmony/html/index.html)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
[ ! -e "$prefix/bin" ] || { echo "installed in bin/ too: $(ls "$prefix/bin")"; exit 1; }
# The handbook as documentation: every picture it names lies beside it, and
# no other.
html=$prefix/share/doc/burmony/html
named=$(grep -o 'src="pictures/[^"]*"' "$html/index.html" | sed 's/^src="//; s/"$//' | sort -u)
[ -n "$named" ] || { echo "the installed handbook names no picture"; exit 1; }
installed=$(cd "$html" && find pictures -type f | sort)
[ "$named" = "$installed" ] || { echo "handbook pictures named: $named; installed: $installed"; exit 1; }
for picture in $named; do
  [ -s "$html/$picture" ] || { echo "empty handbook picture: $picture"; exit 1; }
done

# The network part lies in the library folder, where an installed program
# looks for it, and the program itself loads none of its libraries at start.
module=$(cd "$prefix" && find . -path '*/burmony/libburmony-net.so' | sed 's|^\./||')
[ -n "$module" ] || { echo "the network module is not installed"; exit 1; }
[[ $module == lib*/burmony/libburmony-net.so ]] || { echo "the network module lies in $module"; exit 1; }
if ldd "$prefix/games/Burmony" | grep -Eq 'libQt6Network|libsodium|libminiupnpc|libcanberra'; then
  echo "the program links what only its network part needs:"; ldd "$prefix/games/Burmony"; exit 1
fi

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
# Each manual page as man shows it: rendered, titled, and without a word
# from groff.
for page in share/man/man6/Burmony.6.gz share/man/ru/man6/Burmony.6.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/$page" 2>&1 > "$prefix/page.txt")
  [ -z "$warnings" ] || { echo "man warns on $page:"; echo "$warnings"; exit 1; }
  grep -q '^BURMONY(6) ' "$prefix/page.txt" || { echo "man rendered no page from $page"; exit 1; }
done
version=$(env -u DISPLAY -u QT_QPA_PLATFORM "$prefix/games/Burmony" --version)
[ "$(head -n 1 <<< "$version")" = "Burmony 0.67" ] || { echo "unexpected --version: $version"; exit 1; }
grep -q 'GPL-3.0-or-later' <<< "$version" || { echo "--version names no licence: $version"; exit 1; }
# The newest release software centres show and the changelog's newest entry
# are of the version the program reports.
release=$(grep -m 1 '<release ' "$prefix/share/metainfo/$id.metainfo.xml")
[[ $release == *'version="0.67"'* ]] || { echo "newest AppStream release is not 0.67: $release"; exit 1; }
entry=$(gzip -dc "$prefix/share/doc/burmony/changelog.gz" | head -n 1)
[[ $entry == 'burmony (0.67) '* ]] || { echo "newest changelog entry is not 0.67: $entry"; exit 1; }
echo "installed and valid: ${#expected[@]} files"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test with a hosts file of its own, in which one name stands for
# both 127.0.0.1 and ::1, seen by the test alone (a mount namespace of its
# own; root only). Elsewhere the test runs as it is and skips what needs
# the name.
set -uo pipefail
test="$1"
shift
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  exec "$test" "$@"
fi
hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
printf '127.0.0.1 localhost\n::1 burmony-dual\n127.0.0.1 burmony-dual\n' >"$hosts"
BURMONY_DUAL_HOST=burmony-dual unshare -m --propagation private \
  sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$hosts" "$test" "$@"

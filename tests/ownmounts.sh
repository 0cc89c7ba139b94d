#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a test in a mount namespace of its own (root only), where it may mount
# small file systems, a full disk or one that can't be written, that no one
# else sees and that go with it. Elsewhere the test runs as it is and skips
# what needs them.
set -uo pipefail
test="$1"
shift
if [ "$(id -u)" -ne 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
  exec "$test" "$@"
fi
BURMONY_OWN_MOUNTS=1 exec unshare -m --propagation private "$test" "$@"

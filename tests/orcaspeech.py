# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the Orca screen reader with what it says written down into
OUTPUT-FILE as it says it, one line each as Orca logs it ("SPEECH OUTPUT:
'words'" and the voice): Orca's own debug file holds everything else too
and is written in blocks, too late for a test that waits for a word.
Nothing is sent to a speech server.

Usage: python3 orcaspeech.py OUTPUT-FILE PREFERENCES-FOLDER
"""
import os
import runpy
import sys

from orca import debug


def main():
    output, prefs = sys.argv[1], sys.argv[2]
    out = open(output, "w", buffering=1, encoding="utf-8")

    def println(level, text="", *args, **kwargs):
        if isinstance(text, str) and text.startswith("SPEECH OUTPUT: "):
            out.write(text.replace("\n", " ") + "\n")

    debug.println = println
    # No Speech Dispatcher is reached or started: none of another session
    # speaks, and no daemon outlives the run.
    os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(prefs, "no-speech-dispatcher")
    os.environ["SPEECHD_CMD"] = "/bin/false"
    sys.argv = ["orca", "--user-prefs", prefs]
    launcher = runpy.run_path("/usr/bin/orca", run_name="orca_launcher")["main"]
    # Each run has an accessibility bus of its own: it neither looks for
    # nor is taken for another Orca of the same user, which the launcher
    # would otherwise refuse to start beside or end.
    launcher.__globals__["setProcessName"] = lambda name: False
    launcher.__globals__["otherOrcas"] = lambda: []
    sys.exit(launcher())


if __name__ == "__main__":
    main()

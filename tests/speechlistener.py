# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes down, one JSON line each, the events a screen reader speaks from:
focus moving to an object, an object showing, a name or description
changing. With each goes what a screen reader would read out: the
object's role, its parent's role and its name, and for a changed name or
description the text the event carries (a screen reader speaks that, and
nothing when it is not text). "ready" is the first line once the listener listens.

Usage: python3 speechlistener.py OUTPUT-FILE
"""
import json
import sys

import pyatspi

EVENTS = [
    "focus:",
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:property-change:accessible-name",
    "object:property-change:accessible-description",
]


def main():
    out = open(sys.argv[1], "w", buffering=1, encoding="utf-8")

    def heard(event):
        try:
            role = event.source.getRoleName()
            name = event.source.name
            parent = event.source.parent
            parent_role = parent.getRoleName() if parent else ""
        except Exception:  # an object gone by now says nothing
            return
        carried = event.any_data if isinstance(event.any_data, str) else None
        out.write(json.dumps({"type": event.type, "detail1": event.detail1, "role": role,
                              "parent_role": parent_role, "name": name, "carried": carried},
                             ensure_ascii=False) + "\n")

    for kind in EVENTS:
        pyatspi.Registry.registerEventListener(heard, kind)
    out.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main()

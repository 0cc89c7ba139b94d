#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A desktop's notification service (org.freedesktop.Notifications) on the
# session bus it is started on, for the tests: every notification asked for
# is written as one JSON line to the file named, and the file named second
# is made once the service owns its name.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Service(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.last = 0

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        shown = int(replaces) if replaces else self.last + 1
        self.last = max(self.last, shown)
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(json.dumps({"app": str(app), "replaces": int(replaces), "id": shown,
                                  "summary": str(summary), "body": str(body),
                                  "hints": sorted(str(k) for k in hints.keys())},
                                 ensure_ascii=False) + "\n")
        return dbus.UInt32(shown)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, shown):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus)
    service = Service(bus, sys.argv[1])
    open(sys.argv[2], "w").close()
    GLib.MainLoop().run()
    del name, service


main()

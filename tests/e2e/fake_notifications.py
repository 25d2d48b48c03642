#!/usr/bin/python3
"""A stand-in for the desktop's notification service on the session bus.

Owns org.freedesktop.Notifications and appends one JSON line per Notify call to the file named
by the first argument ({"id", "app_name", "app_icon", "summary", "body", "actions", "hints"}).
Prints "ready" on standard output once the name is owned. Runs until killed.
"""
import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

XML = """
<node><interface name='org.freedesktop.Notifications'>
  <method name='Notify'>
    <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
    <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
    <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
    <arg type='u' direction='out'/>
  </method>
  <method name='CloseNotification'><arg type='u' direction='in'/></method>
  <method name='GetCapabilities'><arg type='as' direction='out'/></method>
  <method name='GetServerInformation'>
    <arg type='s' direction='out'/><arg type='s' direction='out'/>
    <arg type='s' direction='out'/><arg type='s' direction='out'/>
  </method>
</interface></node>
"""

log_path = sys.argv[1]
next_id = [0]


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app_name, _replaces, icon, summary, body, actions, hints, _timeout = params.unpack()
        next_id[0] += 1
        with open(log_path, "a", encoding="utf-8") as out:
            out.write(json.dumps({
                "id": next_id[0], "app_name": app_name, "app_icon": icon, "summary": summary,
                "body": body, "actions": actions,
                "hints": {k: str(v) for k, v in hints.items()},
            }) + "\n")
        invocation.return_value(GLib.Variant("(u)", (next_id[0],)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "test", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(conn, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call)


def on_name(conn, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications",
                 Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.MainLoop().run()

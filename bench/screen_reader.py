#!/usr/bin/python3
"""What a screen reader sees of the terminal: its windows' widgets (role, name, place on the
screen) as the program tells them over the accessibility bus (AT-SPI), printed as JSON.

real_terminal.py finds the buttons and fields a user clicks with it (nothing is clicked here).
Needs python3-dbus (the system's python3 has it) and DBUS_SESSION_BUS_ADDRESS of the session the
terminal runs in.

  screen_reader.py [--frame NAME] [--role ROLE ...]   the widgets of ROLE (all when none) in the
                                                     frames named NAME (all when none)
  screen_reader.py --wake                             only starts the accessibility bus (a program
                                                     started after it finds it at once)
Each widget: role, name, x, y, w, h (screen), showing, path (child indexes from the application),
children (how many it has; the rows of tables and lists are not walked).
"""

import argparse
import json
import sys

import dbus

ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
SHOWING = 1 << 25  # ATSPI_STATE_SHOWING, in the first word of the state set
# Their children are the rows: a table of 500 shares would take minutes to walk.
LEAVES = {"table", "tree table", "list", "tree", "table cell", "list item"}


def a11y_bus():
    session = dbus.SessionBus()
    address = session.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus")
    return dbus.bus.BusConnection(address)


def walk(bus, name, path, trail, roles, out, depth=0):
    node = bus.get_object(name, path, introspect=False)
    try:
        role = str(node.GetRoleName(dbus_interface=ACCESSIBLE))
        props = dbus.Interface(node, "org.freedesktop.DBus.Properties")
        count = int(props.Get(ACCESSIBLE, "ChildCount"))
        children = [] if role in LEAVES or depth > 40 else node.GetChildren(dbus_interface=ACCESSIBLE)
    except dbus.DBusException:
        # Gone while it was read (a live view replaces its cells): the caller reads again.
        return
    if not roles or role in roles:
        try:
            x, y, w, h = (int(v) for v in node.GetExtents(dbus.UInt32(0), dbus_interface=COMPONENT))
        except dbus.DBusException:
            x = y = w = h = 0
        try:
            states = node.GetState(dbus_interface=ACCESSIBLE)
            out.append({"role": role, "name": str(props.Get(ACCESSIBLE, "Name")), "x": x, "y": y, "w": w, "h": h,
                        "showing": bool(int(states[0]) & SHOWING), "path": trail, "children": count})
        except dbus.DBusException:
            return
    for i, (child_name, child_path) in enumerate(children):
        walk(bus, child_name, child_path, trail + [i], roles, out, depth + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frame", help="only the top-level windows of this name")
    parser.add_argument("--role", action="append", default=[], help="only widgets of this role (repeatable)")
    parser.add_argument("--app", default="blotter", help="the application's name")
    parser.add_argument("--wake", action="store_true", help="start the accessibility bus and end")
    args = parser.parse_args()
    bus = a11y_bus()
    if args.wake:
        return 0
    root = bus.get_object("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", introspect=False)
    out = []
    # An application or a window that goes (or is not yet there) while it is read is left out
    # ("UnknownObject", "UnknownInterface"): the caller reads again.
    try:
        apps = list(root.GetChildren(dbus_interface=ACCESSIBLE))
    except dbus.DBusException:
        apps = []
    for a, (app_name, app_path) in enumerate(apps):
        try:
            app = bus.get_object(app_name, app_path, introspect=False)
            if str(dbus.Interface(app, "org.freedesktop.DBus.Properties").Get(ACCESSIBLE, "Name")) != args.app:
                continue
            frames = list(app.GetChildren(dbus_interface=ACCESSIBLE))
        except dbus.DBusException:
            continue
        for f, (frame_name, frame_path) in enumerate(frames):
            try:
                frame = bus.get_object(frame_name, frame_path, introspect=False)
                title = str(dbus.Interface(frame, "org.freedesktop.DBus.Properties").Get(ACCESSIBLE, "Name"))
            except dbus.DBusException:
                continue
            if args.frame is None or title == args.frame:
                walk(bus, frame_name, frame_path, [a, f], set(args.role), out)
    json.dump(out, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())

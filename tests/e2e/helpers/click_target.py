#!/usr/bin/env python3
"""A plain solid-green window at a given place that prints "CLICK x y" for every button press it receives.

Usage: click_target.py X Y WIDTH HEIGHT. Prints "MAPPED <xid>" once it is on screen.
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402,F401


def main():
    x, y, w, h = (int(v) for v in sys.argv[1:5])
    win = Gtk.Window(title="click target")
    win.set_decorated(False)
    win.set_default_size(w, h)
    win.move(x, y)
    win.override_background_color(Gtk.StateFlags.NORMAL, Gdk.RGBA(0, 1, 0, 1))
    win.add_events(Gdk.EventMask.BUTTON_PRESS_MASK)
    win.connect("button-press-event", lambda _w, e: print("CLICK %d %d" % (e.x_root, e.y_root), flush=True))
    win.connect("map-event", lambda *_: print("MAPPED %d" % win.get_window().get_xid(), flush=True))
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()

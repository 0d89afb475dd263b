#!/usr/bin/env python3
"""The engine's floor: one WebKitGTK 4.1 view in one window showing a page, nothing else.

Usage: bare_view.py URL
"""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, WebKit2  # noqa: E402


def main():
    win = Gtk.Window(title="bare view")
    win.set_default_size(1360, 860)
    view = WebKit2.WebView()
    view.load_uri(sys.argv[1])
    win.add(view)
    win.connect("destroy", Gtk.main_quit)
    win.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()

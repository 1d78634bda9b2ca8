#!/usr/bin/python3
# A GTK 3 window with one button, for the accessibility tests: prints the button's
# rectangle on the screen ("x y width height") once it is shown, then runs until killed.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def report(button):
    window = button.get_window()
    if window is None or not button.get_mapped():
        return True
    _, ox, oy = window.get_origin()
    a = button.get_allocation()
    print(ox + a.x, oy + a.y, a.width, a.height, flush=True)
    return False


x, y = (int(v) for v in sys.argv[1:3]) if len(sys.argv) >= 3 else (300, 200)
win = Gtk.Window(title="Accessible GTK 3")
win.set_default_size(360, 240)
win.move(x, y)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
box.set_border_width(40)
box.pack_start(Gtk.Label(label="A label beside the button"), False, False, 10)
button = Gtk.Button(label="Press me")
box.pack_start(button, False, False, 10)
win.add(box)
win.connect("destroy", Gtk.main_quit)
win.show_all()
GLib.timeout_add(200, report, button)
Gtk.main()

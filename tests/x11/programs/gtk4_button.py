#!/usr/bin/python3
# A GTK 4 window with one flat magenta button, for the accessibility tests: the test finds
# the button on the screen by its colour. Prints "shown" once the window is mapped, then
# runs until killed.
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import GLib, Gtk  # noqa: E402

CSS = b"""
button.probe { background: #d02090; background-image: none; border: none; box-shadow: none;
               border-radius: 0; outline: none; color: #d02090; }
"""


def report(button):
    if not button.get_mapped():
        return True
    print("shown", flush=True)
    return False


def activate(app):
    provider = Gtk.CssProvider()
    provider.load_from_data(CSS)
    win = Gtk.ApplicationWindow(application=app, title="Accessible GTK 4")
    Gtk.StyleContext.add_provider_for_display(
        win.get_display(), provider, Gtk.STYLE_PROVIDER_PRIORITY_USER)
    win.set_default_size(360, 240)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=20)
    for side in ("top", "bottom", "start", "end"):
        getattr(box, "set_margin_" + side)(40)
    box.append(Gtk.Label(label="A label beside the button"))
    button = Gtk.Button(label="Press me")
    button.add_css_class("probe")
    box.append(button)
    win.set_child(box)
    win.present()
    GLib.timeout_add(200, report, button)


app = Gtk.Application(application_id="org.example.AccessibleGtk4")
app.connect("activate", activate)
app.run(sys.argv[:1])

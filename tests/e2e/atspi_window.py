"""A window of the running kaoqin as AT-SPI shows it, shared by the end-to-end scripts."""
import sys
import time

import pyatspi


def windows_titled(title, application="kaoqin"):
    """Every window with this title of the program named application, as they are now."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or app.name != application:
            continue
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is not None and window.name == title:
                yield window


def find_window(title, application="kaoqin"):
    """The window with this title of the program named application, waiting up to ten
    seconds for it; ends the script otherwise."""
    for _ in range(100):
        for window in windows_titled(title, application):
            return window
        time.sleep(0.1)
    sys.exit(f"FAIL: AT-SPI shows no {application} window '{title}'")

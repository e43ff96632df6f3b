"""A window of the running kaoqin as AT-SPI shows it, shared by the end-to-end scripts."""
import sys
import time

import pyatspi


def find_window(title):
    """The window with this title, waiting up to ten seconds for it; ends the script otherwise."""
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
            if app is None or app.name != "kaoqin":
                continue
            for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
                if window is not None and window.name == title:
                    return window
        time.sleep(0.1)
    sys.exit(f"FAIL: AT-SPI shows no kaoqin window '{title}'")

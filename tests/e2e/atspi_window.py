"""A window of the running kaoqin as AT-SPI shows it, shared by the end-to-end scripts."""
import sys
import time

import pyatspi


def windows_titled(title, application="kaoqin", pid=None):
    """Every window with this title of the program named application (of the process pid,
    when given), as they are now."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or app.name != application:
            continue
        if pid is not None and app.get_process_id() != pid:
            continue
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is not None and window.name == title:
                yield window


def find_window(title, application="kaoqin", pid=None):
    """The window with this title of the program named application (of the process pid,
    when given), waiting up to ten seconds for it; ends the script otherwise."""
    for _ in range(100):
        for window in windows_titled(title, application, pid):
            return window
        time.sleep(0.1)
    sys.exit(f"FAIL: AT-SPI shows no {application} window '{title}'")

#!/usr/bin/python3
"""Prints the text of every label in a window of the running kaoqin, read through AT-SPI
as a screen reader reads it, one label a line (line breaks inside a label as spaces).

    accessible_labels.py TITLE
"""
import sys
import time

import pyatspi


def labels(accessible):
    if accessible.getRoleName() == "label":
        yield accessible.name
    for i in range(accessible.childCount):
        yield from labels(accessible.getChildAtIndex(i))


for _ in range(100):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or app.name != "kaoqin":
            continue
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is not None and window.name == sys.argv[1]:
                for text in labels(window):
                    print(text.replace("\n", " "))
                sys.exit(0)
    time.sleep(0.1)
sys.exit(f"FAIL: AT-SPI shows no kaoqin window '{sys.argv[1]}'")

#!/usr/bin/python3
"""Prints the first field of the last row the attendance grid of one running kaoqin shows,
read through AT-SPI as a screen reader reads it (empty when the grid has no rows).

    grid_last_row.py PID
"""
import sys

import pyatspi


def find_grid(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is None or app.name != "kaoqin" or app.get_process_id() != pid:
            continue
        for window in (app.getChildAtIndex(i) for i in range(app.childCount)):
            if window is None or window.name != "Form3":
                continue
            for part in (window.getChildAtIndex(i) for i in range(window.childCount)):
                if part is not None and part.getRoleName() == "table" and part.name == "考勤记录":
                    return part
    return None


grid = find_grid(int(sys.argv[1]))
if grid is None:
    sys.exit(f"FAIL: AT-SPI shows no attendance grid of process {sys.argv[1]}")
table = grid.queryTable()
print(table.getAccessibleAt(table.nRows - 1, 0).name if table.nRows > 0 else "")

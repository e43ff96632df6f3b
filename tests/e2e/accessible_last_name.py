#!/usr/bin/python3
"""Prints the name in the last line of the attendance grid of one running kaoqin, read
through AT-SPI as a screen reader reads it; nothing when the grid is empty.

    accessible_last_name.py PID
"""
import sys

import pyatspi

from atspi_window import find_window


def find_grid(accessible):
    if accessible.getRoleName() == "table" and accessible.name == "考勤记录":
        return accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        found = child is not None and find_grid(child)
        if found:
            return found
    return None


pid = int(sys.argv[1])
window = find_window("Form3", pid=pid)
grid = find_grid(window)
if grid is None:
    sys.exit("FAIL: no grid in the attendance window")
table = grid.queryTable()
if table.nRows > 0:
    print(table.getAccessibleAt(table.nRows - 1, 0).name)

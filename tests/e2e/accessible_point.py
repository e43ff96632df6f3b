#!/usr/bin/python3
"""Prints the middle of a table's cell in a window of the running kaoqin-report, in screen
coordinates, as AT-SPI places it: where to click to select that line.

    accessible_point.py TITLE TABLE-NAME ROW COLUMN
"""
import sys

import pyatspi

from atspi_window import find_window


def find(accessible, role, name):
    if accessible.getRoleName() == role and accessible.name == name:
        return accessible
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        found = child is not None and find(child, role, name)
        if found:
            return found
    return None


title, table_name, row, column = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
table = find(find_window(title, "kaoqin-report"), "table", table_name)
if table is None:
    sys.exit(f"FAIL: no table '{table_name}' in '{title}'")
cell = table.queryTable().getAccessibleAt(row, column)
box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
print(box.x + box.width // 2, box.y + box.height // 2)

#!/usr/bin/python3
"""Prints the text of every label in a window of the running kaoqin, read through AT-SPI
as a screen reader reads it, one label a line (line breaks inside a label as spaces).

    accessible_labels.py TITLE
"""
import sys

from atspi_window import find_window


def labels(accessible):
    if accessible.getRoleName() == "label":
        yield accessible.name
    for i in range(accessible.childCount):
        yield from labels(accessible.getChildAtIndex(i))


for text in labels(find_window(sys.argv[1])):
    print(text.replace("\n", " "))

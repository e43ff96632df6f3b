#!/usr/bin/python3
"""Reads the running kaoqin's attendance window through AT-SPI, as a screen reader does,
and checks what it would say: each entry named by its label, the grid named, the navigator's
buttons named by their actions. Positions are client positions of the layout.

    accessible_window.py locked|unlocked
"""
import sys

import pyatspi

from atspi_window import find_window

# Role, accessible name, left, top, width, height inside the window's client area.
LAYOUT = [
    ("label", "姓名", 76, 36, 28, 14),
    ("label", "专业", 72, 68, 28, 14),
    ("label", "授课老师", 56, 96, 56, 14),
    ("text", "姓名", 119, 32, 143, 22),
    ("push button", "登  记", 280, 32, 73, 25),
    ("push button", "上课时间", 376, 32, 75, 25),
    ("push button", "下课时间", 472, 32, 75, 25),
    ("push button", "退  出", 576, 32, 75, 25),
    ("combo box", "专业", 120, 64, 145, 22),
    ("push button", "快速修改数据库", 280, 72, 233, 25),
    ("table", "考勤记录", 16, 128, 769, 297),
    ("text", "授课老师", 120, 96, 145, 22),
    ("push button", "合计时间", 544, 72, 105, 25),
]
NAVIGATOR = (58, 445, 690, 44)
ACTIONS = ["First record", "Prior record", "Next record", "Last record", "Insert record",
           "Delete record", "Edit record", "Post edit", "Cancel edit", "Refresh data"]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def extents(accessible, origin):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x - origin[0], box.y - origin[1], box.width, box.height)


def labelled_by(accessible):
    return [relation.getTarget(i).name
            for relation in accessible.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(relation.getNTargets())]


def main():
    state = sys.argv[1]
    form = find_window("Form3")
    box = form.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    origin = (box.x, box.y)
    parts = [child for child in children(form) if showing(child)]

    for role, name, *bounds in LAYOUT:
        found = [part for part in parts if part.getRoleName() == role and part.name == name]
        check(len(found) == 1, f"{len(found)} × {role} named '{name}'")
        if len(found) == 1:
            check(extents(found[0], origin) == tuple(bounds),
                  f"{role} '{name}' at {extents(found[0], origin)}, due {tuple(bounds)}")
            if role in ("text", "combo box"):
                check(labelled_by(found[0]) == [name], f"{role} '{name}' labelled by {labelled_by(found[0])}")

    buttons = [part for navigator in parts if navigator.getRoleName() == "filler"
               for part in children(navigator) if part.getRoleName() == "push button"]
    if state == "locked":
        check(not buttons, "the navigator shows while the window is locked")
    else:
        buttons.sort(key=lambda button: extents(button, origin)[0])
        check([button.name for button in buttons] == ACTIONS,
              f"navigator buttons from left to right: {[button.name for button in buttons]}")
        # The tooltip is the button's description: the same words as its name.
        check([button.description for button in buttons] == ACTIONS,
              f"navigator tooltips: {[button.description for button in buttons]}")
        if buttons:
            left, top, _, _ = extents(buttons[0], origin)
            right = max(extents(b, origin)[0] + extents(b, origin)[2] for b in buttons)
            height = extents(buttons[0], origin)[3]
            check((left, top, right - left, height) == NAVIGATOR,
                  f"navigator at {(left, top, right - left, height)}, due {NAVIGATOR}")

    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"{state}: {len(LAYOUT)} components named and placed"
          + ("" if state == "locked" else f", {len(buttons)} navigator buttons named by their actions"))


main()

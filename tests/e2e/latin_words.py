#!/usr/bin/python3
"""Reads every text of a window of the running kaoqin-report as a screen reader finds it
through AT-SPI (names, descriptions, the text of fields and cells, menu items) and fails on
any Latin word that is not on the list of allowed ones: the names of file formats and of
the command line program, which stay as they are in Chinese too. File paths and the file
names a file dialog lists are file names, not words. A name never holds a mnemonic: a
screen reader says 导出报表… for the menu entry that shows 导出报表(E)…, and 从 for the field
labelled 从(O) (the key is the entry's accelerator instead).

    latin_words.py TITLE [--file-dialog]

Reads every window of that title (a message box has its window's). Prints the texts
read, one a line, and the words and names refused.
"""
import re
import sys

import pyatspi

from atspi_window import find_window, windows_titled

ALLOWED = {"pdf", "PDF", "xlsx", "csv", "CSV", "Excel", "kaoqin", "admin", "kq", "sqlite"}
PATH = re.compile(r"\S*/\S*")
FILE_NAME = re.compile(r"\S+\.(pdf|xlsx|csv|sqlite|ini)\b", re.IGNORECASE)
MNEMONIC = re.compile(r"\(&?[A-Za-z0-9]\)")
WORD = re.compile(r"[A-Za-z]+")
# Views whose items are file names.
FILE_VIEWS = {"list", "tree", "tree table", "table"}


def texts(accessible, in_file_view=False):
    try:
        state = accessible.getState()
    except Exception:
        return
    role = accessible.getRoleName()
    if not state.contains(pyatspi.STATE_VISIBLE) and role not in ("menu", "menu item"):
        return
    parts = [("name", accessible.name), ("description", accessible.description)]
    if role in ("text", "entry", "password text", "combo box", "label", "table cell", "list item"):
        try:
            text = accessible.queryText()
            parts.append(("text", text.getText(0, -1)))
        except NotImplementedError:
            pass
    for kind, part in parts:
        if part:
            yield role, kind, part, in_file_view
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is not None:
            yield from texts(child, in_file_view or (file_dialog and role in FILE_VIEWS))


title = sys.argv[1]
find_window(title, "kaoqin-report")
file_dialog = len(sys.argv) > 2 and sys.argv[2] == "--file-dialog"
refused = []
seen = set()
read = [entry for window in windows_titled(title, "kaoqin-report") for entry in texts(window)]
for role, kind, text, file_names in read:
    if (role, kind, text) in seen:
        continue
    seen.add((role, kind, text))
    print(f"{role} {kind}: {text}")
    if kind == "name" and not file_names and (MNEMONIC.search(text) or "&" in text):
        refused.append(f"{role} '{text}': a mnemonic in the name")
    if file_names:
        continue
    plain = FILE_NAME.sub(" ", PATH.sub(" ", text))
    plain = MNEMONIC.sub(" ", plain)
    for word in WORD.findall(plain):
        if word not in ALLOWED:
            refused.append(f"{role} '{text}': {word}")
for word in refused:
    print(f"FAIL: in the window '{title}': {word}", file=sys.stderr)
sys.exit(1 if refused else 0)

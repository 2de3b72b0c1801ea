#!/usr/bin/env python3
# readpanel.py PID: reads the file panel of the program PID as a screen reader does, over the
# accessibility bus: the list's name (its folder), header and focused row, then every button
# (crumbs, tabs) and scroll bar by name; then it says READY and reports the focus moving to another
# row and a row becoming selected and checked. Fields of a row are joined by "|". Every line goes to stdout.
import sys
import time

import pyatspi

from atspiapp import find_app, listen, say

pid = int(sys.argv[1])


def walk(node, found):
    """Collects the tables, buttons and scroll bars under node in tree order; a table's cells are
    skipped."""
    role = node.getRole()
    if role == pyatspi.ROLE_TABLE:
        found["tables"].append(node)
        return
    if role == pyatspi.ROLE_SCROLL_BAR:
        found["scrollbars"].append(node.name)
    if role == pyatspi.ROLE_PUSH_BUTTON:
        state = node.getState()
        if state.contains(pyatspi.STATE_SHOWING):
            checked = " [checked]" if state.contains(pyatspi.STATE_CHECKED) else ""
            found["buttons"].append(node.name + checked)
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, found)


def row_text(table, row):
    t = table.queryTable()
    return "|".join(t.getAccessibleAt(row, column).name for column in range(t.nColumns))


# The program registers with the desktop once its window is up; waited for, with a safety net.
deadline = time.monotonic() + 120
found = None
while time.monotonic() < deadline:
    app = find_app(pid)
    if app is not None:
        found = {"tables": [], "buttons": [], "scrollbars": []}
        walk(app, found)
        if found["tables"]:
            break
    time.sleep(0.1)
if not found or not found["tables"]:
    say("NOTABLE")
    sys.exit(1)

table = found["tables"][0]
t = table.queryTable()
say("FOLDER", table.name)
say("HEADER", "|".join(t.getColumnDescription(column) for column in range(t.nColumns)))
focused = [row for row in range(t.nRows)
           if t.getAccessibleAt(row, 0).getState().contains(pyatspi.STATE_FOCUSED)]
say("FOCUSED", row_text(table, focused[0]) if len(focused) == 1 else len(focused))
say("BUTTONS", "|".join(found["buttons"]))
say("SCROLLBARS", "|".join(found["scrollbars"]))

heard = set()


def row_of(cell):
    return table.queryTable().getRowAtIndex(cell.getIndexInParent())


def on_state(event):
    if event.detail1 != 1 or event.source.getRole() != pyatspi.ROLE_TABLE_CELL:
        return
    kind = {"focused": "FOCUS", "selected": "SELECTED", "checked": "CHECKED"}[
        event.type.split(":")[-1]]
    say(kind, row_text(table, row_of(event.source)))
    heard.add(kind)
    if {"SELECTED", "CHECKED"} <= heard:
        pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(on_state, "object:state-changed:focused",
                                       "object:state-changed:selected",
                                       "object:state-changed:checked")
# A call to the program after the registration: it has seen the new listeners by its answer.
say("ROWS", table.queryTable().nRows)
say("READY")
listen("TIMEOUT")

#!/usr/bin/env python3
# readgrid.py PID: reads the first table of the program PID as a screen reader does, over the
# accessibility bus: its counts, cell (column 2, row 3) and a column header; then it says READY
# and waits for the focus to land on a cell, which it reports. Every line goes to stdout.
import sys
import time

import pyatspi

from atspiapp import find_app, listen, say

pid = int(sys.argv[1])


def find_table(node):
    if node.getRole() == pyatspi.ROLE_TABLE:
        return node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            found = find_table(child)
            if found is not None:
                return found
    return None


# The program registers with the desktop once its window is up; waited for, with a safety net.
deadline = time.monotonic() + 120
table = None
while table is None and time.monotonic() < deadline:
    app = find_app(pid)
    table = find_table(app) if app is not None else None
    if table is None:
        time.sleep(0.1)
if table is None:
    say("NOTABLE")
    sys.exit(1)

t = table.queryTable()
say("COUNTS", t.nRows, t.nColumns)
say("CELL", t.getAccessibleAt(3 - 1, 2 - 1).name)
say("HEADER", t.getColumnDescription(2 - 1))
header = t.getColumnHeader(2 - 1)
say("HEADERCELL", header.name if header is not None else "")


def on_focus(event):
    if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_TABLE_CELL:
        say("FOCUS", event.source.name)
        pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
# A call to the program after the registration: it has seen the new listener by its answer.
say("ROWS", table.queryTable().nRows)
say("READY")
listen("NOFOCUS")

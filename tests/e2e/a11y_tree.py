#!/usr/bin/python3
"""What a screen reader reads of a running application, through AT-SPI (pyatspi).

    a11y_tree.py APP ROLE=NAME|ROLE~TEXT ...

Waits up to 20 s for the application APP on the accessibility bus to show every ROLE=NAME pair
(AT-SPI role names such as "dialog", "combo box", "push button"; NAME the exact accessible name;
ROLE~TEXT: a name that contains TEXT),
then checks that each of its windows is a dialog or a frame, and that nothing showing that takes
the keyboard focus is without a name (table cells aside). Prints the tree it read; exit status 1 when a check fails.
"""
import sys
import time

import pyatspi


def application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def walk(node, depth, out):
    try:
        states = node.getState()
        out.append((depth, node.getRoleName(), node.name or "", states.contains(pyatspi.STATE_SHOWING),
                    states.contains(pyatspi.STATE_FOCUSABLE), node))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1, out)
    except Exception as error:  # an object gone while walking: read again next round
        out.append((depth, "gone", str(error), False, False, None))


def read_tree(app):
    out = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None:
            walk(window, 0, out)
    return out


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    wanted = [(arg.split("=", 1) + ["="]) if "=" in arg.split("~", 1)[0] else (arg.split("~", 1) + ["~"])
              for arg in argv[2:]]
    wanted = [tuple(w) for w in wanted]
    deadline = time.monotonic() + 20
    tree, missing = [], wanted
    while time.monotonic() < deadline:
        app = application(argv[1])
        tree = read_tree(app) if app is not None else []
        shown = [(role, name) for _, role, name, showing, _, _ in tree if showing]
        missing = [(role, text, how) for role, text, how in wanted
                   if not any(r == role and (n == text if how == "=" else text in n) for r, n in shown)]
        if not missing:
            break
        time.sleep(0.2)
    for depth, role, name, showing, focusable, _ in tree:
        marks = ("showing " if showing else "") + ("focusable" if focusable else "")
        print(f"{'  ' * depth}{role} '{name}' {marks}".rstrip())
    failed = False
    for role, text, how in missing:
        print(f"MISSING: {role} {'named' if how == '=' else 'with a name containing'} '{text}'")
        failed = True
    for depth, role, name, showing, focusable, _ in tree:
        if depth == 0 and showing and role not in ("dialog", "frame"):
            print(f"WINDOW WITHOUT A WINDOW ROLE: {role} '{name}'")
            failed = True
        # A table cell is read with its column's header; an empty cell (no age) is no fault.
        if showing and focusable and not name.strip() and role != "table cell":
            print(f"FOCUSABLE WITHOUT A NAME: {role} at depth {depth}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

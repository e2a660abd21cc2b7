#!/usr/bin/env python3
"""Fails on a plain connect() to a window's event handler.

The windows' handlers (Button2Click, Timer1Timer, Edit1Change, ...) may throw, and an exception
must never leave a slot that Qt called: those connections go through the guarded-connect helper,
which runs the handler under the error handler. This reads the sources as text; it sees every
connect(...) call, over however many lines it runs, and fails when a plain one names a handler,
as `&TForm1::Button2Click` or called from a lambda.

Usage: guarded_connects.py SOURCE_FOLDER...
"""

import pathlib
import re
import sys

# The handlers' names: a component's name with its number, and one of its events (Button2Click,
# Timer1Timer), or the form's own. Extend EVENTS when a window gains a handler of another kind.
EVENTS = ["Click", "DblClick", "Change", "Timer", "MouseDown", "MouseUp", "KeyDown", "KeyPress", "Exit", "Enter"]
FORM_EVENTS = ["Create", "Show", "Close", "Activate", "Destroy"]
HANDLER = re.compile(
    r"\b(?:[A-Z][A-Za-z]*\d+(?:" + "|".join(EVENTS) + r")|Form(?:" + "|".join(FORM_EVENTS) + r"))\b"
)

# A plain call: connect( or QObject::connect(, not the helper, disconnect( or a member named *connect.
PLAIN_CONNECT = re.compile(r"(?<![\w.>])(?:QObject::)?connect\s*\(")


def arguments(text, open_paren):
    """The text between the parenthesis at open_paren and its match."""
    depth = 0
    for i in range(open_paren, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1 : i]
    return text[open_paren + 1 :]


def without_comments(text):
    """The text with comments blanked, keeping line numbers."""
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def plain_handler_connects(path):
    text = without_comments(path.read_text(encoding="utf-8"))
    for match in PLAIN_CONNECT.finditer(text):
        args = arguments(text, match.end() - 1)
        handler = HANDLER.search(args)
        if handler:
            line = text.count("\n", 0, match.start()) + 1
            yield line, handler.group(0), " ".join(args.split())


def main(folders):
    faults = []
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                for line, handler, args in plain_handler_connects(path):
                    faults.append(f"{path}:{line}: plain connect to {handler}: connect({args})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} connection(s) to a handler that can throw bypass the guarded connect")
        return 1
    print("every connection to a window's handler goes through the guarded connect")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

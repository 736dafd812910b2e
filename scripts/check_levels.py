#!/usr/bin/env python3
"""Checks every `#include "lib/..."` under src/ against the level map in src/README.md.

The map is the table of that page: one row per library, its name and the libraries it may include, each in
backticks ("—" for none). A file belongs to the library whose folder is the longest prefix of its path; an
include names the library the same way. A file may include its own library and everything its row reaches,
directly or through the rows it names. Qt headers (<Q...>, <Qt...>) are allowed only in libraries whose row
says "Qt" in its third column.

Usage: check_levels.py [--root DIR]      exit 0 when every include is allowed, 1 otherwise (one line per fault)
"""
import argparse
import os
import re
import sys

ROW = re.compile(r"^\|\s*`([a-z_/]+)`\s*\|([^|]*)\|([^|]*)\|")
NAME = re.compile(r"`([a-z_/]+)`")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]*|Qt[A-Za-z]*/[^>]*)>")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")


def read_map(readme):
    rows = {}
    qt = set()
    with open(readme, encoding="utf-8") as page:
        for line in page:
            match = ROW.match(line)
            if not match:
                continue
            name = match.group(1)
            rows[name] = NAME.findall(match.group(2))
            if re.search(r"\bQt\b", match.group(3)):
                qt.add(name)
    return rows, qt


def library_of(path, libraries):
    """The library a path like "shell/core/x.h" belongs to, or None."""
    best = None
    for name in libraries:
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def reachable(rows):
    closure = {}
    for start in rows:
        seen, todo = set(), list(rows[start])
        while todo:
            name = todo.pop()
            if name in seen or name not in rows:
                continue
            seen.add(name)
            todo.extend(rows[name])
        closure[start] = seen | {start}
    return closure


def check(root):
    src = os.path.join(root, "src")
    rows, qt = read_map(os.path.join(src, "README.md"))
    faults = []
    if not rows:
        return ["src/README.md: no level map rows found"]
    for name, below in rows.items():
        for other in below:
            if other not in rows:
                faults.append(f"src/README.md: `{name}` names unknown library `{other}`")
    allowed = reachable(rows)
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(folder, file)
            relative = os.path.relpath(full, src).replace(os.sep, "/")
            own = library_of(relative, rows)
            if own is None:
                faults.append(f"src/{relative}: folder has no row in the level map")
                continue
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = QUOTED_INCLUDE.match(line)
                    if match:
                        target = library_of(match.group(1), rows)
                        if target is not None and target not in allowed[own]:
                            faults.append(f"src/{relative}:{number}: `{own}` may not include "
                                          f"\"{match.group(1)}\" (`{target}`)")
                        continue
                    qt_header = QT_INCLUDE.match(line)
                    if own not in qt and qt_header:
                        faults.append(f"src/{relative}:{number}: `{own}` is Qt-free but includes "
                                      f"<{qt_header.group(1)}>")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    faults = check(parser.parse_args().root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

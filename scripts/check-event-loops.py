#!/usr/bin/env python3
"""Fails when product code waits by handling events itself.

A run goes on a thread of its own and its window only shows it, so no
product file calls processEvents or runs a QEventLoop of its own (a modal
dialog that a user's click opens stays as Qt intends). The few waits not yet
moved are listed in KNOWN with their count: a new one fails, and so does a
listed file that has fewer, so the list only shrinks. Tests and benchmarks
may wait as they like. Comments are not read.

Usage: check-event-loops.py [--root DIR] [--known [PATH=COUNT ...]]
  --root: default the folder above scripts/; --known replaces the list (tests)
"""

import argparse
import os
import re
import sys

# file -> number of waits still there.
KNOWN = {
}

SKIP = {"tests", "bench", "build", ".git"}
WAIT = re.compile(r"\bprocessEvents\s*\(|\bQEventLoop\s+\w+\s*[;({]|\bnew\s+QEventLoop\b")


def code_of(text):
    """The text without comments and string literals."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"//[^\n]*", "", text)


def waits(root):
    found = {}
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        if rel.split(os.sep)[0] in SKIP:
            dirs[:] = []
            continue
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                count = len(WAIT.findall(code_of(f.read())))
            if count:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = count
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--known", nargs="*")
    args = parser.parse_args()
    known_waits = KNOWN if args.known is None else {k: int(v) for k, v in (e.split("=") for e in args.known)}
    found = waits(os.path.abspath(args.root))
    faults = []
    for path, count in sorted(found.items()):
        known = known_waits.get(path, 0)
        if count > known:
            faults.append(f"{path}: {count} event wait(s), {known} allowed: run the work on a thread of its own")
    for path, known in sorted(known_waits.items()):
        if found.get(path, 0) < known:
            faults.append(f"{path}: {found.get(path, 0)} event wait(s) where {known} are listed: shorten KNOWN")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

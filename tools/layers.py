#!/usr/bin/env python3
"""Checks that every #include "..." of the engine goes down the floors.

    python3 tools/layers.py [ROOT]

Reads every .h/.hpp/.c/.cpp under the folders of FLOORS below ROOT (the
source tree, by default the one holding this script) and prints file:line
for each include of a folder on a higher floor than the including file's,
or of another folder of the same floor.  Exits 1 when it printed any, 2 when
ROOT holds none of the folders.

A file belongs to the longest folder of the table that holds it, so
plugin/include/vea.h is on the ABI headers' floor, not on plugin/'s.  An include
names a path from ROOT, or one beside the including file.  Folders outside
the table (host/, testkit/, tests/, bench/, fuzz/, tools/) are not read:
they may include anything.
"""
import os
import re
import sys

# The floors, lowest first: a folder may include its own files and any
# folder on a lower floor, never one above it nor another of its floor.
FLOORS = [
    # Plain C ABI headers of the plug-ins: any floor may include them, and
    # they include nothing of ours.  Including them links nothing.
    ["plugin/include"],
    ["resources"],
    ["platform"],
    ["shell"],
    ["hostlink"],
    ["store"],
    # media/include/ holds the ABI headers of the media drivers and user
    # code, part of the media floor.
    ["media"],
    ["script", "present"],
    ["flow"],
    ["interact", "plugin"],
    ["playback"],
    ["app"],
]

SOURCE_ENDINGS = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def floor_table():
    """Folder -> floor number (1 = lowest)."""
    return {folder: n for n, folders in enumerate(FLOORS) for folder in folders}


def folder_of(path, table):
    """The longest table folder holding the ROOT-relative path, or None."""
    best = None
    for folder in table:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def included_path(root, rel_file, name):
    """The ROOT-relative path an include names: beside the file first."""
    beside = os.path.normpath(os.path.join(os.path.dirname(rel_file), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(name)


def fault(table, own, target):
    """Why an include of folder target from folder own is wrong, or None."""
    if target is None or target == own:
        return None
    if table[target] > table[own]:
        return "includes %s/, a higher floor than %s/" % (target, own)
    if table[target] == table[own]:
        return "includes %s/, beside %s/ on one floor" % (target, own)
    return None


def source_files(root, table):
    for top in sorted({folder.split("/")[0] for folder in table}):
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(base, f), root).replace(os.sep, "/")


def check(root):
    """Every fault under root as 'file:line: message' lines."""
    table = floor_table()
    faults = []
    for rel in source_files(root, table):
        own = folder_of(rel, table)
        if own is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for line_no, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = folder_of(included_path(root, rel, m.group(1)).replace(os.sep, "/"), table)
                why = fault(table, own, target)
                if why:
                    faults.append("%s:%d: %s (\"%s\")" % (rel, line_no, why, m.group(1)))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.abspath(root)
    if not any(os.path.isdir(os.path.join(root, folder)) for folder in floor_table()):
        print("layers: no source folder under %s" % root, file=sys.stderr)
        return 2
    faults = check(root)
    for line in faults:
        print(line)
    if faults:
        print("layers: %d include(s) against the floors" % len(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Fails when a source folder includes a folder above it.

Reads every #include "..." of the tree's C++ files. A folder includes only
folders below it: platform < foundation < transfer, ui < services < backup <
backup/forms < editor < main < main/forms and the programs; scheduling
stands on foundation and services and is used from editor on, its windows
(scheduling/forms) on it and the UI kit; restore stands on
backup and restore/forms on restore and the editor (whose small dialogs it uses); main runs restore jobs
with their windows; tests and benchmarks
include anything. The companion programs' shared helpers (programs/common) stand on the
foundation, their window helpers (programs/common/forms) on the UI kit; a
program's logic stays free of windows, which only its forms folder includes. A folder not named below has no place yet and is reported, so a new
folder gets its layer on purpose.

The engines (the folders of ENGINE, without their forms) never name the
program's global preferences: a run gets them through its environment,
filled by the one bridge of SETTINGS_BRIDGE.

Within a folder, some units stay apart (APART): the backup walk writes
through its destination interface only, and its destinations and copiers
reach it through its context only, so neither side is built on the other.
A unit is a file's path without its ending and without a "_part" suffix
(RunEntriesStage_ftp.cpp belongs to RunEntriesStage).

Usage: check-layering.py [--root DIR]   (default: the folder above scripts/)
"""

import argparse
import os
import re
import sys

# Layer of a folder -> the layers its files may include (besides its own).
BASE = {"platform"}
FOUNDATION = BASE | {"foundation"}
SERVICES = FOUNDATION | {"transfer", "ui", "services"}
BACKUP = FOUNDATION | {"transfer", "services", "backup"}
FORMS = BACKUP | {"ui", "backup/forms"}
# The scheduler's model stands on the foundation, the transfer engine's types
# and the process runner.
SCHEDULING = FOUNDATION | {"transfer", "services", "scheduling"}
# The scheduler's windows stand on its model and the UI kit; the task
# editor opens some of them.
SCHEDULING_FORMS = SCHEDULING | {"ui", "scheduling/forms"}
EDITOR = FORMS | {"editor", "scheduling", "scheduling/forms"}
MAIN = EDITOR | {"main", "restore", "restore/forms"}
ANYTHING = None
PROGRAMS_COMMON = FOUNDATION | {"programs/common"}
PROGRAMS_COMMON_FORMS = PROGRAMS_COMMON | {"ui", "programs/common/forms"}
RAVELIN = BACKUP | {"restore", "programs/common", "programs/ravelin"}
SENTREL = BACKUP | {"programs/common", "programs/sentrel"}
SENTREL_FORMS = SENTREL | PROGRAMS_COMMON_FORMS | {"backup/forms", "programs/sentrel/forms"}
# The starter runs the main program and mails through the services; its
# windows stand on it, the UI kit and the scheduler with its wizard.
BRISKEN = FOUNDATION | {"transfer", "services", "programs/common", "programs/brisken"}
BRISKEN_FORMS = BRISKEN | PROGRAMS_COMMON_FORMS | {"scheduling", "scheduling/forms", "programs/brisken/forms"}
# The planner runs the main program through the services; its windows stand
# on it, the UI kit, the scheduler with its wizard and the editor's
# desktop-shortcut dialog.
ALMANOR = FOUNDATION | {"services", "programs/common", "programs/almanor"}
ALMANOR_FORMS = ALMANOR | PROGRAMS_COMMON_FORMS | {"scheduling", "scheduling/forms", "editor",
                                                   "programs/almanor/forms"}
# The mail-profile program writes task files of the main program and runs
# it; its windows stand on it, the UI kit, the scheduler's wizard and the
# editor's dialogs (shortcut, list editor).
QUILLON = BACKUP | {"programs/common", "programs/quillon"}
QUILLON_FORMS = QUILLON | PROGRAMS_COMMON_FORMS | {"backup/forms", "editor", "scheduling", "scheduling/forms",
                                                   "programs/quillon/forms"}
# The device copier copies with the transfer engine and reads dates as task
# files do; its window uses the task editor's filter and list dialogs.
GANTRY = BACKUP | {"programs/common", "programs/gantry"}
GANTRY_FORMS = GANTRY | PROGRAMS_COMMON_FORMS | {"editor", "programs/gantry/forms"}
RAVELIN_FORMS = RAVELIN | PROGRAMS_COMMON_FORMS | {"backup/forms", "editor", "restore/forms",
                                                   "programs/ravelin/forms"}

ALLOWED = {
    "platform": BASE,
    "foundation": FOUNDATION,
    "transfer": FOUNDATION | {"transfer"},
    "ui": FOUNDATION | {"ui"},
    "services": SERVICES,
    "backup": BACKUP,
    "backup/forms": FORMS,
    "editor": EDITOR,
    "main": MAIN,
    "main/forms": MAIN | {"main/forms"},
    "main/program": ANYTHING,
    "scheduling": SCHEDULING,
    "scheduling/forms": SCHEDULING_FORMS,
    "restore": BACKUP | {"restore"},
    "restore/forms": EDITOR | {"restore", "restore/forms"},
    "programs": ANYTHING,
    "programs/common": PROGRAMS_COMMON,
    "programs/common/forms": PROGRAMS_COMMON_FORMS,
    "programs/ravelin": RAVELIN,
    "programs/ravelin/forms": RAVELIN_FORMS,
    "programs/ravelin/program": ANYTHING,
    "programs/brisken": BRISKEN,
    "programs/brisken/forms": BRISKEN_FORMS,
    "programs/brisken/program": ANYTHING,
    "programs/almanor": ALMANOR,
    "programs/almanor/forms": ALMANOR_FORMS,
    "programs/almanor/program": ANYTHING,
    "programs/quillon": QUILLON,
    "programs/quillon/forms": QUILLON_FORMS,
    "programs/quillon/program": ANYTHING,
    "programs/sentrel": SENTREL,
    "programs/sentrel/forms": SENTREL_FORMS,
    "programs/sentrel/program": ANYTHING,
    "programs/gantry": GANTRY,
    "programs/gantry/forms": GANTRY_FORMS,
    "programs/gantry/program": ANYTHING,
    "tests": ANYTHING,
    "bench": ANYTHING,
}

# Folders whose files are engines: widget-free, given their settings.
ENGINE = ("platform", "foundation", "transfer", "services", "backup", "restore", "scheduling")
# The only engine files that read or set the global preferences.
SETTINGS_BRIDGE = {"foundation/ProgramState.h", "foundation/ProgramState.cpp", "backup/ProgramValues.cpp"}
GLOBAL_SETTINGS = re.compile(r"(?<![\w.>])TnSettings\b")
COMMENT = re.compile(r"//.*")

# Unit -> the units it must not include.
WALK_DESTINATIONS = {"backup/LocalDestination", "backup/ZipLayouts", "backup/FtpDestination"}
WALK_CALLEES = WALK_DESTINATIONS | {"backup/PendingCopy", "backup/CopyWithVersions"}
APART = {"backup/DirWalk": WALK_DESTINATIONS}
APART.update({unit: {"backup/DirWalk"} for unit in WALK_CALLEES})

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(rel_path):
    """The longest folder of ALLOWED that holds rel_path, or None."""
    parts = rel_path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in ALLOWED:
            return folder
    return None


def unit_of(rel_path):
    """rel_path without its ending and a "_part" suffix of its name."""
    folder, name = os.path.split(os.path.splitext(rel_path)[0])
    name = name.split("_", 1)[0] or name
    return f"{folder}/{name}" if folder else name


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Build trees (anything CMake configured) and hidden folders are not sources.
        dirs[:] = [d for d in dirs if not d.startswith(".")
                   and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt"))]
        for name in files:
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, target):
    """The included file relative to root: beside the includer first, then from
    the root (the tree's include path); None for generated or outside files."""
    for base in (os.path.dirname(including), ""):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def is_engine(rel_path):
    parts = rel_path.split("/")[:-1]
    return bool(parts) and parts[0] in ENGINE and "forms" not in parts


def check_settings(root, rel_path):
    """Lines of an engine file outside the bridge that name the global preferences."""
    if not is_engine(rel_path) or rel_path in SETTINGS_BRIDGE:
        return []
    problems = []
    with open(os.path.join(root, rel_path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            if GLOBAL_SETTINGS.search(COMMENT.sub("", line)):
                problems.append(f"{rel_path}:{number}: an engine file reads the global TnSettings "
                                f"(take them from the run's environment; only "
                                f"{', '.join(sorted(SETTINGS_BRIDGE))} may)")
    return problems


def check_file(root, rel_path):
    layer = layer_of(rel_path)
    if layer is None:
        return [f"{rel_path}: folder has no place in the layering (add it to {os.path.basename(__file__)})"]
    allowed = ALLOWED[layer]
    kept_apart = APART.get(unit_of(rel_path), set())
    if allowed is ANYTHING:
        return []
    problems = []
    with open(os.path.join(root, rel_path), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, rel_path, match.group(1))
            if target is None:
                continue
            target_layer = layer_of(target)
            if unit_of(target) in kept_apart:
                problems.append(f"{rel_path}:{number}: {unit_of(rel_path)} includes {target} "
                                f"({unit_of(rel_path)} stays apart from {', '.join(sorted(kept_apart))})")
            elif target_layer not in allowed | {layer}:
                may = ", ".join(sorted(allowed | {layer}))
                problems.append(f"{rel_path}:{number}: {layer}/ includes {target} "
                                f"({layer}/ may include only {may})")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    problems = []
    count = 0
    for rel_path in sorted(source_files(args.root)):
        count += 1
        problems += check_file(args.root, rel_path) + check_settings(args.root, rel_path)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} line(s) against the layering in {count} files")
        return 1
    print(f"layering holds in {count} files")
    return 0


if __name__ == "__main__":
    sys.exit(main())

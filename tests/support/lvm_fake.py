#!/usr/bin/env python3
"""A recording stand-in for lvs, lvcreate, lvremove and mount, for machines
without device-mapper. Called by the name of the tool it stands for.

State lives in $LVMFAKE_STATE: lvs.json (the volumes), calls (one line per
call: the tool and its arguments, tab-separated). A snapshot volume is a
folder copied from its origin's mounted folder at lvcreate; mounting it
binds that folder read-only. mount calls for other devices go to the real
tool. $LVMFAKE_HANG names a tool that sleeps instead of working.
"""
import json
import os
import shutil
import subprocess
import sys
import time

STATE = os.environ["LVMFAKE_STATE"]
TOOL = os.environ.get("LVMFAKE_TOOL") or os.path.basename(sys.argv[0])
ARGS = sys.argv[1:]
VALUE_OPTIONS = {"-o", "--units", "--separator", "--name", "-n", "--addtag", "--extents", "-l", "-L",
                 "--setactivationskip", "-k", "-t", "--type"}


def load():
    with open(os.path.join(STATE, "lvs.json")) as f:
        return json.load(f)


def save(state):
    tmp = os.path.join(STATE, "lvs.json.tmp")
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.replace(tmp, os.path.join(STATE, "lvs.json"))


def options_and_positionals(args):
    opts, pos, i = {}, [], 0
    while i < len(args):
        a = args[i]
        if a in VALUE_OPTIONS and i + 1 < len(args):
            opts[a] = args[i + 1]
            i += 2
        elif a.startswith("-"):
            opts[a] = True
            i += 1
        else:
            pos.append(a)
            i += 1
    return opts, pos


def real_tool(name):
    fakes = os.path.join(os.path.dirname(STATE), "lvmfake-bin")
    path = os.pathsep.join(p for p in os.environ.get("PATH", "").split(os.pathsep) if os.path.abspath(p) != fakes)
    return shutil.which(name, path=path + os.pathsep + "/usr/sbin:/usr/bin:/sbin:/bin")


def matches(lv, selector):
    return selector in (lv["vg"], lv["vg"] + "/" + lv["lv"], lv["path"])


def mount_points():
    points = set()
    with open("/proc/self/mountinfo") as f:
        for line in f:
            points.add(line.split()[4].replace("\\040", " "))
    return points


def lvs(state):
    opts, pos = options_and_positionals(ARGS)
    fields = opts.get("-o", "vg_name,lv_name").split(",")
    sep = opts.get("--separator", " ")
    chosen = [lv for lv in state["lvs"] if not pos or matches(lv, pos[0])]
    if pos and not chosen:
        print("  Failed to find logical volume \"%s\"" % pos[0], file=sys.stderr)
        return 5
    names = {"vg_name": "vg", "lv_name": "lv", "lv_attr": "attr", "lv_size": "size", "origin": "origin",
             "lv_tags": "tags", "lv_path": "path"}
    for lv in chosen:
        row = []
        for field in fields:
            if field == "vg_extent_size":
                row.append(str(state["extent"]))
            elif field == "vg_free_count":
                row.append(str(state["free"]))
            else:
                row.append(str(lv.get(names.get(field, field), "")))
        print("  " + sep.join(row))
    return 0


def lvcreate(state):
    opts, pos = options_and_positionals(ARGS)
    if "--snapshot" not in opts or len(pos) != 1:
        print("fake lvcreate makes snapshots only", file=sys.stderr)
        return 3
    origin = next((lv for lv in state["lvs"] if matches(lv, pos[0])), None)
    if origin is None:
        print("  Failed to find logical volume \"%s\"" % pos[0], file=sys.stderr)
        return 5
    extents = int(opts.get("--extents", "0"))
    if extents > state["free"]:
        print("  Insufficient free space", file=sys.stderr)
        return 5
    name = opts["--name"]
    path = os.path.join(STATE, "dev", origin["vg"], name)
    shutil.copytree(origin["dir"], path, symlinks=True)
    state["free"] -= extents
    state["lvs"].append({"vg": origin["vg"], "lv": name, "attr": "swi-a-s---", "size": extents * state["extent"],
                         "origin": origin["lv"], "tags": opts.get("--addtag", ""), "path": path, "dir": ""})
    save(state)
    print("  Logical volume \"%s\" created." % name)
    return 0


def lvremove(state):
    _, pos = options_and_positionals(ARGS)
    for selector in pos:
        lv = next((v for v in state["lvs"] if matches(v, selector) and v["origin"]), None)
        if lv is None:
            print("  Failed to find logical volume \"%s\"" % selector, file=sys.stderr)
            return 5
        points = mount_points()
        if any(point in points and dev == lv["path"] for point, dev in state.get("mounts", {}).items()):
            print("  Logical volume %s/%s contains a filesystem in use." % (lv["vg"], lv["lv"]), file=sys.stderr)
            return 5
        shutil.rmtree(lv["path"], ignore_errors=True)
        state["free"] += lv["size"] // state["extent"]
        state["lvs"].remove(lv)
        save(state)
        print("  Logical volume \"%s\" successfully removed." % lv["lv"])
    return 0


def mount(state):
    _, pos = options_and_positionals(ARGS)
    if len(pos) == 2 and pos[0].startswith(os.path.join(STATE, "dev") + "/"):
        rc = subprocess.call([real_tool("mount"), "--bind", "-o", "ro", pos[0], pos[1]])
        if rc == 0:
            state.setdefault("mounts", {})[pos[1]] = pos[0]
            save(state)
        return rc
    os.execv(real_tool("mount"), ["mount"] + ARGS)
    return 1


def main():
    with open(os.path.join(STATE, "calls"), "a") as f:
        f.write("\t".join([TOOL] + ARGS) + "\n")
    if os.environ.get("LVMFAKE_HANG") == TOOL:
        time.sleep(30)
    state = load()
    return {"lvs": lvs, "lvcreate": lvcreate, "lvremove": lvremove, "mount": mount}[TOOL](state)


if __name__ == "__main__":
    sys.exit(main())

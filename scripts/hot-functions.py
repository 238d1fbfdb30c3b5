#!/usr/bin/env python3
# Reads a callgrind profile of the saver's ticks and prints, as ld.gold's section names, the
# functions of the executable called at least once every 20 ticks: the code each tick runs.
# Usage: hot-functions.py CALLGRIND_FILE EXECUTABLE
import collections
import functools
import os
import subprocess
import sys

TICKS_PER_CALL = 20  # a function called less often than this is left where it is


@functools.lru_cache(maxsize=None)
def real(path):
    return os.path.realpath(path)


def calls_per_function(path, executable):
    """Calls to each function of the executable, by its demangled name."""
    calls = collections.Counter()
    ob = cob = cfn = None
    with open(path) as f:
        for line in f:
            if line.startswith("ob="):
                ob = line[3:].strip()
            elif line.startswith("cob="):
                cob = line[4:].strip()
            elif line.startswith("cfn="):
                cfn = line[4:].strip()
            elif line.startswith("calls="):
                if real(cob or ob) == executable:
                    calls[cfn] += int(line.split()[0][len("calls="):])
                cob = None  # a cob= line holds for the next call only
    return calls


def main():
    path, executable = sys.argv[1], os.path.realpath(sys.argv[2])
    calls = calls_per_function(path, executable)
    ticks = sum(n for name, n in calls.items()
                if name.split("(")[0] in ("MoveImage", "DrawHeart"))
    if ticks == 0:
        sys.exit("hot-functions.py: no tick in the profile")
    hot = {name for name, n in calls.items() if n * TICKS_PER_CALL >= ticks}
    # nm prints the symbols in the same order with and without -C, which pairs the names.
    raw, dem = (subprocess.run(["nm", "--defined-only", *flags, executable], capture_output=True,
                               text=True, check=True).stdout for flags in ([], ["-C"]))
    sections = set()
    for r, d in zip(raw.splitlines(), dem.splitlines()):
        r, d = r.split(" ", 2), d.split(" ", 2)
        if len(r) == 3 and r[1] in ("t", "T", "w", "W") and d[2] in hot:
            sections.add(".text." + r[2])
    print("\n".join(sorted(sections)))


if __name__ == "__main__":
    main()

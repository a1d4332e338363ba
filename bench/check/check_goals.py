#!/usr/bin/env python3
"""Compares benchmark figures with their goals.

  check_goals.py GOALS [FIGURES]   (figures from the file, or standard input)

GOALS holds one goal a line, "name le|ge value" ('#' starts a comment): the
figure `name` must be at most (le) or at least (ge) `value`. FIGURES is what
the benchmark programs printed; only lines "figure <name> <value> <unit>" count,
and a figure printed twice is judged by its last value.

Prints one line per goal and exits 1 when a figure falls short of its goal or a
goal's figure was not printed, 2 when the goals file cannot be read.
"""
import math
import sys


def read_goals(path):
    goals = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 3 or parts[1] not in ("le", "ge"):
                raise ValueError(f"{path}:{number}: expected 'name le|ge value', got '{raw.strip()}'")
            try:
                value = float(parts[2])
            except ValueError:
                raise ValueError(f"{path}:{number}: '{parts[2]}' is not a number") from None
            if not math.isfinite(value):
                raise ValueError(f"{path}:{number}: '{parts[2]}' is not a finite number")
            goals.append((parts[0], parts[1], value))
    return goals


def read_figures(lines):
    figures = {}
    for line in lines:
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "figure":
            try:
                figures[parts[1]] = (float(parts[2]), " ".join(parts[3:]))
            except ValueError:
                figures[parts[1]] = (float("nan"), " ".join(parts[3:]))
    return figures


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        goals = read_goals(argv[1])
    except (OSError, ValueError) as error:
        print(f"check_goals: {error}", file=sys.stderr)
        return 2
    if len(argv) == 3:
        with open(argv[2], encoding="utf-8", errors="replace") as f:
            figures = read_figures(f)
    else:
        figures = read_figures(sys.stdin)

    short = []
    for name, relation, goal in goals:
        sign = "<=" if relation == "le" else ">="
        if name not in figures:
            print(f"MISSING {name}: not printed (goal {sign} {goal:g})")
            short.append(name)
            continue
        value, unit = figures[name]
        met = (value <= goal) if relation == "le" else (value >= goal)  # NaN meets nothing
        verdict = "ok     " if met else "SHORT  "
        print(f"{verdict}{name} {value:g} {unit} (goal {sign} {goal:g})".rstrip())
        if not met:
            short.append(name)
    if short:
        print(f"check: {len(short)} of {len(goals)} goals not met: {' '.join(short)}")
        return 1
    print(f"check: all {len(goals)} goals met")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

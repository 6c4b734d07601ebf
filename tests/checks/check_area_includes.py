#!/usr/bin/env python3
"""Fails when a file in src/ includes a header of an area its own area does not declare.

The linker only sees calls; a header-only use of a higher or undeclared area (an inline function,
a constant, an enum) would slip past it. Every `#include "<area>/..."` is compared with the areas
the including area declares in CMake (tavro_add_area ... DEPENDS), followed transitively, and every
declared area must come earlier in the order of areas.

Usage: check_area_includes.py <src folder> <order> <area>=<dep>,<dep> ...
  <order>: the areas from the bottom up, comma-separated; areas of equal rank joined by '|'.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def area_of(relative_path):
    return relative_path.split(os.sep)[0]


def main():
    src, order_text, *declarations = sys.argv[1:]
    rank = {}
    for position, group in enumerate(order_text.split(",")):
        for area in group.split("|"):
            rank[area] = position
    declared = {area: set() for area in rank}
    for declaration in declarations:
        area, _, dependencies = declaration.partition("=")
        declared[area] = {d for d in dependencies.split(",") if d}

    problems = []
    for area, dependencies in sorted(declared.items()):
        for dependency in sorted(dependencies):
            if rank.get(dependency, len(rank)) >= rank.get(area, -1):
                problems.append(f"{area} declares {dependency}, which is not below it")

    def reachable(area):
        seen, stack = set(), [area]
        while stack:
            for dependency in declared.get(stack.pop(), ()):
                if dependency not in seen:
                    seen.add(dependency)
                    stack.append(dependency)
        return seen | {area, "platform"}

    allowed = {area: reachable(area) for area in rank}
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src)
            area = area_of(relative)
            if area not in rank:
                continue
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match or match.group(1) not in rank:
                        continue
                    included = match.group(1)
                    if included not in allowed[area]:
                        problems.append(f"src/{relative}:{number}: {area} includes {included}, "
                                        f"which it does not declare: {line.strip()}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) outside the declared areas")
        return 1
    print(f"every include of {len(rank)} areas follows the declared order")
    return 0


if __name__ == "__main__":
    sys.exit(main())

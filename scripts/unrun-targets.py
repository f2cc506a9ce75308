#!/usr/bin/env python3
"""Prints the executables of a build tree that only tests left out of a ctest run use.

Reads `ctest --show-only=json-v1` on standard input. Arguments: the build tree, the label
pattern the run leaves out (as ctest's -LE takes it, matched whole) and the test-name
pattern it leaves out (as -E). An executable counts as a test's when its path lies in the
build tree and appears in the test's command line; one that any test of the run uses, or
that no test names, is kept. Output: the names, separated by ';' (a CMake list).
"""
import json
import os
import re
import sys


def main():
    build, label_pattern, name_pattern = sys.argv[1:4]
    build = os.path.realpath(build) + os.sep
    labels_left_out = re.compile(label_pattern)
    names_left_out = re.compile(name_pattern)
    used, unused = set(), set()
    for test in json.load(sys.stdin).get("tests", []):
        labels = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels = prop.get("value", [])
        executables = set()
        for arg in test.get("command", []):
            path = os.path.realpath(arg) if arg.startswith("/") else ""
            if path.startswith(build) and os.path.splitext(path)[1] == "":
                executables.add(os.path.basename(path))
        left_out = (any(labels_left_out.search(label) for label in labels)
                    or names_left_out.search(test.get("name", "")))
        (unused if left_out else used).update(executables)
    print(";".join(sorted(unused - used)))


if __name__ == "__main__":
    main()

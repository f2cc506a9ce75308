#!/usr/bin/env python3
"""Prints the executables of a build tree that only tests left out of a ctest run use.

Reads `ctest --show-only=json-v1` on standard input. Arguments: the build tree, the label
pattern the run leaves out (as ctest's -LE takes it, matched whole) and the test-name
pattern it leaves out (as -E). An executable counts as a test's when its path lies in the
build tree and appears in the test's command line; one that any test of the run uses, or
that no test names, is kept. Output: the names, separated by ';' (a CMake list).

ctest leaves out the command of a test whose executable is not built yet (a new tree), so
the commands are read from the tree's CTestTestfile.cmake files, which always hold them; a
test whose command is found in neither keeps every executable built.
"""
import json
import os
import re
import sys

ADD_TEST = re.compile(r'^add_test\(\[=\[(.*?)\]=\]((?:\s+"(?:[^"\\]|\\.)*")*)\)\s*$', re.M)
ARGUMENT = re.compile(r'"((?:[^"\\]|\\.)*)"')


def testfile_commands(build):
    """Maps each test name of the tree's CTestTestfile.cmake files to its command."""
    commands = {}
    for directory, _, files in os.walk(build):
        if "CTestTestfile.cmake" not in files:
            continue
        with open(os.path.join(directory, "CTestTestfile.cmake"), encoding="utf-8") as testfile:
            for match in ADD_TEST.finditer(testfile.read()):
                commands[match.group(1)] = [re.sub(r'\\(.)', r'\1', arg)
                                            for arg in ARGUMENT.findall(match.group(2))]
    return commands


def main():
    build, label_pattern, name_pattern = sys.argv[1:4]
    build = os.path.realpath(build) + os.sep
    labels_left_out = re.compile(label_pattern)
    names_left_out = re.compile(name_pattern)
    used, unused = set(), set()
    fallback = None
    for test in json.load(sys.stdin).get("tests", []):
        labels = []
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labels = prop.get("value", [])
        command = test.get("command")
        if not command:
            if fallback is None:
                fallback = testfile_commands(build)
            command = fallback.get(test.get("name", ""))
            if not command:
                return
        executables = set()
        for arg in command:
            path = os.path.realpath(arg) if arg.startswith("/") else ""
            if path.startswith(build) and os.path.splitext(path)[1] == "":
                executables.add(os.path.basename(path))
        left_out = (any(labels_left_out.search(label) for label in labels)
                    or names_left_out.search(test.get("name", "")))
        (unused if left_out else used).update(executables)
    print(";".join(sorted(unused - used)))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Lists every resource path the QML and C++ sources name that no .qrc file holds.

A resource path is a literal "qrc:/x" or ":/x" string, or a "/dir/x.ext" string whose first
directory is one of the resource prefixes the .qrc files hold (the form the setup pages and
vehicle plugins use for icons and pages). Paths built at
run time (holding %1, <name>, a trailing slash, or a wildcard) are skipped, and so is a
document the program runs without: its loader reports the failure and goes on, and the line
naming it, or the line above, says "may be absent". Exit status 1 when any named path is
missing; the missing ones are printed one a line.

Usage: check-resource-refs.py [--images] [--qml] [SOURCE_ROOT]
  --images  check pictures (.svg, .png, .jpg, .ico)
  --qml     check QML documents (.qml)
  Without either, every named path is checked; with one or both, only those kinds.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

SCAN_DIRS = ("qml", "src")
SCAN_EXT = (".qml", ".js", ".cc", ".cpp", ".h")
IMAGE_EXT = (".svg", ".png", ".jpg", ".ico")
QML_EXT = (".qml",)
ABSENT_MARK = "may be absent"
REF_RE = re.compile(r'"((?:qrc:)?:?/(?:[A-Za-z0-9_.\-]+/)*[A-Za-z0-9_.\-]+)"')


def qrc_paths(root):
    held = set()
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and not d.startswith("build")]
        for name in files:
            if not name.endswith(".qrc"):
                continue
            tree = ET.parse(os.path.join(base, name))
            for res in tree.getroot().iter("qresource"):
                prefix = res.get("prefix", "/").strip("/")
                for f in res.iter("file"):
                    rel = (f.get("alias") or f.text or "").strip().lstrip("/")
                    held.add("/" + "/".join(p for p in (prefix, rel) if p))
    return held


def referenced(root, tops):
    refs = {}
    for d in SCAN_DIRS:
        for base, _dirs, files in os.walk(os.path.join(root, d)):
            for name in files:
                if not name.endswith(SCAN_EXT):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    previous = ""
                    for lineno, line in enumerate(fh, 1):
                        absent_ok = ABSENT_MARK in line or ABSENT_MARK in previous
                        previous = line
                        if absent_ok:
                            continue
                        for m in REF_RE.finditer(line):
                            raw = m.group(1)
                            if raw.startswith("qrc:/"):
                                res = raw[4:]
                            elif raw.startswith(":/"):
                                res = raw[1:]
                            elif raw.startswith("/") and raw.split("/")[1] in tops:
                                res = raw
                            else:
                                continue
                            # A path with no file extension names a directory or a prefix.
                            if "." not in res.rsplit("/", 1)[-1]:
                                continue
                            refs.setdefault(res, "%s:%d" % (os.path.relpath(path, root), lineno))
    return refs


def main():
    args = sys.argv[1:]
    kinds = ()
    if "--images" in args:
        kinds += IMAGE_EXT
    if "--qml" in args:
        kinds += QML_EXT
    args = [a for a in args if a not in ("--images", "--qml")]
    root = os.path.abspath(args[0] if args else
                           os.path.join(os.path.dirname(__file__), ".."))
    held = qrc_paths(root)
    tops = {h.split("/")[1] for h in held} | {"qmlimages"}
    missing = sorted((r, where) for r, where in referenced(root, tops).items() if r not in held
                     and (not kinds or r.lower().endswith(kinds)))
    for r, where in missing:
        print("%s\t(%s)" % (r, where))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())

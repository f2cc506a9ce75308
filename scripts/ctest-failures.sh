#!/usr/bin/env bash
# Prints, from a ctest log written with --output-on-failure, every failed try of a test:
# its result line, the lines of its output that tell a failure (Qt Test's FAIL! and QFATAL,
# GoogleTest's "file:line: Failure", sanitizer reports, and the frames of a crash's stack that are in
# this tree; 15 at most) and its last lines (SKYLOOM_FAILURE_LINES, 15 by default), each
# cut at 300 characters; then ctest's list of the tests that failed.
# scripts/test.sh calls it at its end, so that the failures of a long run are the last
# thing it prints, whatever came after them.
# With --short, only each failed try's result line and its first 4 failure lines.
# Usage: ctest-failures.sh [--short] LOG TITLE
set -euo pipefail
lines="${SKYLOOM_FAILURE_LINES:-15}"
told_most=15
if [ "${1:-}" = --short ]; then
  lines=0
  told_most=4
  shift
fi
log="$1"
title="$2"
[ -r "$log" ] || exit 0
awk -v title="$title" -v keep="$lines" -v most="$told_most" '
  function flush(   i, from) {
    if (!inblock) return
    told = 0
    for (i = 1; i <= n && told < most; i++)
      if (buf[i] ~ /FAIL!|QFATAL|: Failure$|ERROR: (Address|Leak)Sanitizer|runtime error:| at \.\.\/(src|test|vorlink|rtkfeed)\//) {
        if (!told) print "    failure lines:"
        print "      " substr(buf[i], 1, 300); told++
      }
    if (keep > 0) {
      from = n > keep ? n - keep + 1 : 1
      if (from > 1) print "    [" from - 1 " earlier lines in the log]"
      for (i = from; i <= n; i++) print "    " substr(buf[i], 1, 300)
    }
    inblock = 0; n = 0
  }
  /^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: / || /^ +Start +[0-9]+: / || /^[0-9]+% tests passed/ {
    flush()
    if ($0 ~ /Test +#[0-9]+: / && $0 ~ /\*\*\*/ && $0 !~ /\*\*\*Skipped/) {
      if (!found) { print "== " title " =="; found = 1 }
      line = $0; sub(/^ +/, "", line); print line
      inblock = 1; n = 0
    }
    next
  }
  /^The following tests FAILED:/ { flush(); failed = 1; print; next }
  failed && /^\t/ { print; next }
  { failed = 0 }
  inblock { buf[++n] = $0 }
  END { flush() }
' "$log"

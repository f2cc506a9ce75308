#!/usr/bin/env bash
# Runs a whole-program window test (the in-process program's MainWindowTest.cpp, the
# plan view's PlanViewTest.cpp) as the test user on an X server of its own (Mesa draws
# the map); the pictures it takes are copied to the build's screenshots folder whatever
# the outcome. The caller gives the network namespace.
#   run-window-test.sh PROGRAM SCREENSHOT_DIR [TEST FUNCTION...]
# SKYLOOM_WINDOW_TEST_SCREEN gives the screen's size and depth (1600x1000x24 unless set).
set -euo pipefail
here="$(dirname "$(readlink -f "$0")")"
program="$1"
pictures="$2"
shift 2
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is needed (scripts/deps.sh installs it)"
  exit 77
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
chmod 755 "$out"
if [ "$(id -u)" -eq 0 ]; then
  bash "$here/../../scripts/as-test-user.sh" --setup
  chown skyloom-test:skyloom-test "$out"
fi
status=0
# The program runs as the test user, who cannot read root's authority file: the
# server takes local clients without one (only this namespace reaches it).
SKYLOOM_WINDOW_TEST_DIR="$out" SKYLOOM_PICTURES_DIR="$out" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-ac -nolisten tcp -screen 0 ${SKYLOOM_WINDOW_TEST_SCREEN:-1600x1000x24}" \
  env -u XAUTHORITY -u QT_QUICK_BACKEND bash "$here/run-as-test-user.sh" "$program" "$@" || status=$?
# A program killed by a signal may leave no output of its own: say how it ended.
[ "$status" -eq 0 ] || echo "run-window-test.sh: $(basename "$program") ended with status $status" >&2
mkdir -p "$pictures"
for picture in "$out"/*.png; do
  [ -e "$picture" ] && cp -f "$picture" "$pictures/"
done
exit "$status"

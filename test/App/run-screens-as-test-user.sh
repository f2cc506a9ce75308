#!/usr/bin/env bash
# Runs an in-process test program as the unprivileged test user (see
# run-as-test-user.sh) and keeps the pictures it takes: the program writes them to a
# folder of the test user's (SKYLOOM_PICTURES_DIR), and they are copied into the given
# folder however the program ends.
#   run-screens-as-test-user.sh PICTURES_DIR PROGRAM [ARGS...]
set -euo pipefail
pictures="$1"
shift
here="$(dirname "$(readlink -f "$0")")"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
chmod 755 "$out"
if [ "$(id -u)" -eq 0 ]; then
  bash "$here/../../scripts/as-test-user.sh" --setup
  user="${SKYLOOM_TEST_USER:-skyloom-test}"
  chown "$user:$user" "$out"
fi
status=0
SKYLOOM_PICTURES_DIR="$out" bash "$here/run-as-test-user.sh" "$@" || status=$?
mkdir -p "$pictures"
for picture in "$out"/*.png; do
  [ -e "$picture" ] && cp -f "$picture" "$pictures/"
done
exit "$status"

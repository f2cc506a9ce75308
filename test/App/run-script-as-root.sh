#!/usr/bin/env bash
# scripts/run.sh as root: refused at once, with a non-zero exit and the reason,
# before anything is installed, configured or built.
set -uo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: nothing to check"
  exit 77
fi
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
output="$(SKYLOOM_BUILD_DIR="$build/build" timeout 60 bash "$(dirname "$0")/../../scripts/run.sh" 2>&1)"
status=$?
echo "$output"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "exit status $status, expected a refusal"; exit 1; }
echo "$output" | grep -q "does not run as root" || { echo "no reason given"; exit 1; }
[ ! -e "$build/build" ] || { echo "a build folder was made"; exit 1; }
echo "refused"

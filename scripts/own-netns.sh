#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only the loopback
# interface up, so that the ports it binds (UDP 14550 and others) meet nothing
# else on the machine: no simulator, no station and no other test running at the
# same time. Needs root (the tests run as root and hand the program to the test
# user inside); anyone else runs the command as it is.
#   own-netns.sh CMD [ARGS...]
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && command -v ip >/dev/null; then
  exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' own-netns "$@"
fi
echo "own-netns.sh: not root, running without a network namespace of its own" >&2
exec "$@"

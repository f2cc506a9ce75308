#!/usr/bin/env bash
# Runs a command in a mount namespace of its own, so that the file systems it mounts
# (a small tmpfs standing in for a full disk, say) are seen by it and its children
# only, and go away with it. Inside, SKYLOOM_OWN_MOUNTS=1 says that mounting is
# safe. Needs root (the tests run as root and hand the program to the test user
# inside); anyone else runs the command as it is, without that variable.
#   own-mounts.sh CMD [ARGS...]
set -euo pipefail
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare --mount --propagation private true 2>/dev/null; then
  exec unshare --mount --propagation private -- env SKYLOOM_OWN_MOUNTS=1 "$@"
fi
echo "own-mounts.sh: no mount namespace of its own, running without one" >&2
exec "$@"

#!/usr/bin/env bash
# Runs a command as the unprivileged test user "skyloom-test" (group dialout)
# when called as root, and as the caller otherwise. The program refuses to run
# as root, so whole-program tests start it through this script.
#   as-test-user.sh --setup          create the user (idempotent), nothing else
#   as-test-user.sh CMD [ARGS...]    run CMD as that user, environment kept
set -euo pipefail
TEST_USER="${SKYLOOM_TEST_USER:-skyloom-test}"

ensure_user() {
  getent group dialout >/dev/null || groupadd -r dialout
  if ! id -u "$TEST_USER" >/dev/null 2>&1; then
    useradd -r -m -d "/var/lib/$TEST_USER" -s /usr/sbin/nologin -G dialout "$TEST_USER"
  elif ! id -nG "$TEST_USER" | tr ' ' '\n' | grep -qx dialout; then
    usermod -a -G dialout "$TEST_USER"
  fi
}

if [ "${1:-}" = "--setup" ]; then
  [ "$(id -u)" -eq 0 ] && ensure_user
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi
ensure_user
exec setpriv --reuid="$TEST_USER" --regid="$TEST_USER" --init-groups \
  env USER="$TEST_USER" LOGNAME="$TEST_USER" "$@"

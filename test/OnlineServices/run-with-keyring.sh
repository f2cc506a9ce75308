#!/usr/bin/env bash
# Runs a test with a desktop keyring of its own: a private D-Bus session with
# gnome-keyring's secret service, unlocked, in a temporary home that goes with the
# test. The test reads the keyring back with secret-tool.
#   run-with-keyring.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is needed (scripts/deps.sh installs it)"
    exit 77
  fi
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# shellcheck disable=SC2016
exec dbus-run-session -- bash -c '
  eval "$(printf "test-keyring" | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  # The keyring daemon ends with the session bus when the test is done.
  exec "$@"
' keyring-session "$@"

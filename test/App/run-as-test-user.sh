#!/usr/bin/env bash
# Runs a test program as the unprivileged test user (see scripts/as-test-user.sh).
# The program is copied into a fresh folder that everybody may read first, so the
# build folder's own permissions do not matter.
set -euo pipefail
program="$1"
shift
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
chmod 755 "$folder"
cp "$program" "$folder/"
copy="$folder/$(basename "$program")"
chmod 755 "$copy"
cd "$folder"
bash "$(dirname "$(readlink -f "$0")")/../../scripts/as-test-user.sh" "$copy" "$@"

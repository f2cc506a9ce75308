#!/usr/bin/env bash
# Installs what is missing, builds Skyloom with its tests and runs every test.
# Extra arguments go to ctest (for example: -R Json, -L qt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skyloom_build -DSKYLOOM_BUILD_TESTS=ON
# Whole-program tests run the program as an unprivileged user (it refuses root).
bash "$ROOT/scripts/as-test-user.sh" --setup
# Independent MAVLink tables for the dialect cross-check; the check skips without them.
timeout 180 npm install --prefix "$BUILD_DIR/npm" --no-audit --no-fund --silent \
  mavlink-mappings@1.0.22-20260311 >/dev/null 2>&1 || echo "mavlink-mappings not installed: MAVLink cross-check skipped"
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600 "$@"

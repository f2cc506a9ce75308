#!/usr/bin/env bash
# Installs what is missing, builds Skyloom with its tests and runs every test.
# Extra arguments go to ctest (for example: -R Json, -L qt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skyloom_build -DSKYLOOM_BUILD_TESTS=ON
# Whole-program tests run the program as an unprivileged user (it refuses root).
bash "$ROOT/scripts/as-test-user.sh" --setup
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" --timeout 600 "$@"

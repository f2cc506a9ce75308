#!/usr/bin/env bash
# Builds the program when it is out of date and starts it. Arguments go to the
# program. Only the program is built (not the tests or benchmarks); CMake
# configures the build folder once, and Ninja re-runs it by itself when a
# CMakeLists.txt changes.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# The program refuses to run as root (it opens its error window instead): say so
# now rather than after a long build.
if [ "$(id -u)" -eq 0 ]; then
  echo "Skyloom does not run as root. Start it as a normal user (scripts/deps.sh may use sudo)." >&2
  exit 1
fi

bash "$ROOT/scripts/deps.sh"
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$JOBS" --target skyloom
exec "$BUILD_DIR/skyloom" "$@"

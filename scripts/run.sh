#!/usr/bin/env bash
# Installs what is missing, builds Skyloom and starts it. Arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skyloom_build
exec "$BUILD_DIR/skyloom" "$@"

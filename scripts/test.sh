#!/usr/bin/env bash
# Installs what is missing, builds Skyloom with its tests and runs every test; then builds
# the unit tests a second time under AddressSanitizer and UBSan (in build-asan, or
# SKYLOOM_ASAN_BUILD_DIR) and runs them there. SKYLOOM_SANITIZER_TESTS=0 leaves that out.
# A failed sanitizer run fails the script too (SKYLOOM_SANITIZER_STRICT=0 makes it
# report only, for trying out a change locally).
# Extra arguments go to both ctest runs (for example: -R Json, -L qt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
skyloom_build -DSKYLOOM_BUILD_TESTS=ON
# Whole-program tests run the program as an unprivileged user (it refuses root).
bash "$ROOT/scripts/as-test-user.sh" --setup

# Independent MAVLink tables for the dialect cross-check; the check skips without them.
# npm is pointed at the system's certificate store, which it does not read by itself.
MAPPINGS=mavlink-mappings@1.0.22-20260311
if [ "$(cat "$BUILD_DIR/npm/node_modules/mavlink-mappings/package.json" 2>/dev/null |
        sed -n 's/^ *"version": *"\(.*\)",*$/\1/p')" != "${MAPPINGS#*@}" ]; then
  npm_ca=()
  [ -r /etc/ssl/certs/ca-certificates.crt ] && npm_ca=(--cafile /etc/ssl/certs/ca-certificates.crt)
  if ! timeout 180 npm install --prefix "$BUILD_DIR/npm" --no-audit --no-fund --silent \
         --fetch-retries 1 "${npm_ca[@]}" "$MAPPINGS" >"$BUILD_DIR/npm-install.log" 2>&1; then
    echo "mavlink-mappings not installed: MAVLink cross-check skipped (see $BUILD_DIR/npm-install.log)"
    tail -n 5 "$BUILD_DIR/npm-install.log" || true
  fi
fi

status=0
# The tests against the PX4 simulator run in lockstep with it, and a machine loaded by
# the other tests can hold it back past a test's waits: a failed test gets a second
# try, here as in the sanitizer run below. A test that fails twice fails the run.
# Its output also goes to build/tests.log; the failed tries of both runs are printed again
# at the very end.
test_log="$BUILD_DIR/tests.log"
# The tests against the kit take a slot each of a pool of about half the jobs (see
# skyloom_kit_tests in cmake/Skyloom.cmake).
kit_slots="$BUILD_DIR/kit-slots.json"
printf '{"version":{"major":1,"minor":0},"local":[{"kits":[{"id":"0","slots":%d}]}]}\n' \
  $(( JOBS / 2 + 1 )) >"$kit_slots"
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$JOBS" --timeout 600 --repeat until-pass:2 \
   --resource-spec-file "$kit_slots" "$@") 2>&1 |
  tee "$test_log" || status=$?

if [ "${SKYLOOM_SANITIZER_TESTS:-1}" != 0 ]; then
  # The unit tests only: the tests that start the whole program (label app and
  # AppProcessTest), the screen tests (label screens) and the tests against the PX4
  # simulator (label px4sitl, which runs in lockstep with its own clock and cannot wait
  # for sanitized code) run in the first build alone, and so does the cross-check, which
  # runs no code of ours, and tests labelled unsanitized (floods too heavy for sanitized
  # code on a busy machine). No benchmarks. Labels are matched whole (vehicleapps is no
  # app). The screen and whole-program tests that do run here carry sanitized-screens or
  # sanitized-app instead (named where they are added, with skyloom_sanitized_tests of
  # test/CMakeLists.txt).
  # The fuzz programs of the readers (label fuzz) run here for 20 s each, against the
  # sanitizers; the first build gives them 3 s.
  # -O1 and line tables only, as the sanitizers advise: their reports keep file and line,
  # and the tree is several times smaller and quicker to build than with full debug info.
  ASAN_BUILD_DIR="${SKYLOOM_ASAN_BUILD_DIR:-$ROOT/build-asan}"
  asan_log="$ASAN_BUILD_DIR/sanitizer-tests.log"
  asan_status=0
  # The test executables that only the left-out tests run are not built there (a fifth of
  # the tree): the configured tree lists its tests, and it is configured again with those
  # executables out of the default build when the list has changed.
  asan_labels_out='^(app|screens|mavlink|px4sitl|unsanitized)$'
  asan_names_out='^AppProcessTest$'
  asan_configure() {
    cmake -S "$ROOT" -B "$ASAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      -DSKYLOOM_SANITIZE=ON -DSKYLOOM_BUILD_TESTS=ON -DSKYLOOM_BUILD_BENCHMARKS=OFF "$@"
  }
  asan_unbuilt() {
    local unbuilt
    unbuilt="$(cd "$ASAN_BUILD_DIR" && ctest --show-only=json-v1 |
               python3 "$ROOT/scripts/unrun-targets.py" "$ASAN_BUILD_DIR" "$asan_labels_out" "$asan_names_out")" ||
      return 1
    if [ "$unbuilt" != "$(sed -n 's/^SKYLOOM_UNBUILT_TARGETS:STRING=//p' "$ASAN_BUILD_DIR/CMakeCache.txt")" ]; then
      asan_configure "-DSKYLOOM_UNBUILT_TARGETS=$unbuilt"
    fi
  }
  if asan_configure && asan_unbuilt && cmake --build "$ASAN_BUILD_DIR" -j "$JOBS"; then
    echo "Unit tests under AddressSanitizer and UBSan ($ASAN_BUILD_DIR):"
    # Sanitized code runs several times slower, so a test with tight timings may miss them
    # once on a busy machine: a failed test gets a second try. A sanitizer report fails the
    # run all the same, in whichever try it came.
    (cd "$ASAN_BUILD_DIR" &&
       ctest --output-on-failure -j "$JOBS" --timeout 900 --repeat until-pass:2 \
         -LE "$asan_labels_out" -E "$asan_names_out" "$@") 2>&1 | tee "$asan_log" || asan_status=1
    if grep -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$asan_log" >/dev/null; then
      echo "Sanitizer reports in the unit tests (all of them in $asan_log):"
      grep -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$asan_log" | head -n 20
      asan_status=1
    fi
  else
    echo "The sanitizer build failed."
    asan_status=1
  fi
  if [ "$asan_status" != 0 ]; then
    echo "SANITIZER RUN FAILED (see above and $asan_log)"
    [ "${SKYLOOM_SANITIZER_STRICT:-1}" = 1 ] && status=1
  fi
fi
bash "$ROOT/scripts/ctest-failures.sh" "$test_log" "Failed tries in the first run (all output in $test_log)" || true
if [ "${SKYLOOM_SANITIZER_TESTS:-1}" != 0 ]; then
  bash "$ROOT/scripts/ctest-failures.sh" "$asan_log" "Failed tries in the sanitizer run (all output in $asan_log)" || true
fi
# The same once more in short, so that the last lines of a long run name every failure.
bash "$ROOT/scripts/ctest-failures.sh" --short "$test_log" "In short, the first run's failed tries" || true
if [ "${SKYLOOM_SANITIZER_TESTS:-1}" != 0 ]; then
  bash "$ROOT/scripts/ctest-failures.sh" --short "$asan_log" "In short, the sanitizer run's failed tries" || true
fi
exit "$status"

#!/usr/bin/env bash
# The test command: builds everything in a Debug build under AddressSanitizer and UBSan with
# warnings as errors and the test switches on, and runs the whole suite. Extra arguments go to ctest
# (for example: -L unit, -L db, -R Variant).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_TEST_BUILD:-$root/build/test}
jobs=${ORVIK_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DORVIK_SANITIZE=ON -DORVIK_WERROR=ON -DORVIK_BUILD_TESTS=ON -DORVIK_BUILD_BENCH=ON \
  -DORVIK_TEST_SWITCHES=ON >/dev/null
cmake --build "$build" -j"$jobs"
# The database tests start their private servers (one per lane) through ctest fixtures,
# which also stop them; stop them here too, so that an interrupted run leaves nothing behind.
stop_servers() {
  local d
  for d in "$build"/mariadb "$build"/mariadb-*; do
    [ -d "$d" ] && "$root/scripts/mariadb.sh" stop "$d" >/dev/null 2>&1
  done
  return 0
}
trap stop_servers EXIT
# The procedure's installation check finds its parser files under ORVIKROOT.
export ORVIKROOT="$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600 "$@"

#!/usr/bin/env bash
# Builds the benchmarks in a release build, starts that build's private database server,
# runs every benchmark (extra arguments go to each, e.g. --benchmark_filter=Insert) and
# stops the server again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_BENCH_BUILD:-$root/build/bench}
jobs=${ORVIK_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF \
  -DORVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"
trap '"$root/scripts/mariadb.sh" stop "$build/mariadb" || true' EXIT
"$root/scripts/mariadb.sh" setup "$build/mariadb"
for bench in "$build"/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" "$@"
done

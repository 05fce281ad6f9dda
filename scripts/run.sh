#!/usr/bin/env bash
# The main command: builds the deliverables in a release build.
# (Once the job runner exists, it also runs the main job on the sample model.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_BUILD:-$root/build/release}
jobs=${ORVIK_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"
echo "built: $build/liballocore.so $build/costproc.so $build/eqsolver.so $build/orvik"

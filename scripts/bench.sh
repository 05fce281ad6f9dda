#!/usr/bin/env bash
# Builds the benchmarks in a release build, starts that build's private database server,
# runs every benchmark (extra arguments go to each, e.g. --benchmark_filter=Insert), stops the
# server again and ends with the report of the performance goals P1 to P6: one line per goal
# with the figures that the benchmarks printed for it, each against its limit, and whether it
# is met. The whole output is also kept in the build folder's bench.log.
#
# P6, the CALCULATE job end to end (scale_job_bench), runs on a model of 100,000 accounts and
# 1,000,000 flows by default; ORVIK_BENCH_SCALE=large runs the goal's own size, 1,000,000
# accounts and 10,000,000 flows (a long run: give it a machine of its own), with the server
# sized for it (an 8G buffer pool and a 2G redo log unless ORVIK_DB_BUFFER_POOL and
# ORVIK_DB_LOG_SIZE say otherwise).
#
# Every benchmark prints its goals as lines
#   GOAL <id> <what>: <figure> (goal <op> <limit>) MET|MISSED
# A goal is met when every line of it is; a goal that no benchmark printed is reported as not
# measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_BENCH_BUILD:-$root/build/bench}
jobs=${ORVIK_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF \
  -DORVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"
if [ "${ORVIK_BENCH_SCALE:-}" = large ]; then
  export ORVIK_DB_BUFFER_POOL=${ORVIK_DB_BUFFER_POOL:-8G} ORVIK_DB_LOG_SIZE=${ORVIK_DB_LOG_SIZE:-2G}
fi
trap '"$root/scripts/mariadb.sh" stop "$build/mariadb" || true' EXIT
"$root/scripts/mariadb.sh" setup "$build/mariadb"

log=$build/bench.log
: >"$log"
failed=()
for bench in "$build"/*_bench; do
  name=$(basename "$bench")
  echo "== $name" | tee -a "$log"
  if ! "$bench" "$@" 2>&1 | tee -a "$log"; then
    failed+=("$name")
  fi
done

# The report: the goal lines of P1 to P6 gathered per goal, then the other goals.
report() {
  awk '
    /^GOAL / {
      id = $2
      line = $0
      sub(/^GOAL [^ ]+ /, "", line)
      verdict = $NF
      sub(/ (MET|MISSED)$/, "", line)
      figures[id] = figures[id] (figures[id] == "" ? "" : "; ") line
      if (!(id in met)) { met[id] = 1; order[++n] = id }
      if (verdict != "MET") met[id] = 0
    }
    END {
      for (p = 1; p <= 6; p++) {
        id = "P" p
        if (id in met) printf "%s %-6s %s\n", id, (met[id] ? "MET" : "MISSED"), figures[id]
        else printf "%s %-6s no benchmark of this build measures it\n", id, "-"
      }
      others = 0
      for (i = 1; i <= n; i++) {
        id = order[i]
        if (id ~ /^P[1-6]$/) continue
        if (!others++) print "\nOther goals:"
        printf "%s %-6s %s\n", id, (met[id] ? "MET" : "MISSED"), figures[id]
      }
    }' "$log"
}

{
  echo
  echo "== Performance goals"
  report
  if ((${#failed[@]})); then
    echo
    echo "Benchmarks that failed: ${failed[*]}"
  fi
} | tee -a "$log"
((${#failed[@]} == 0))

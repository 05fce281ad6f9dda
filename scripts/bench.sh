#!/usr/bin/env bash
# Builds the benchmarks in a release build, starts that build's private database server,
# runs every benchmark (extra arguments go to each, e.g. --benchmark_filter=Insert), stops the
# server again and ends with the report of the performance goals P1 to P5: one line per goal
# with the figures that the benchmarks printed for it, each against its limit, and whether it
# is met. The whole output is also kept in the build folder's bench.log.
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

# The report: the goal lines of P1 to P5 gathered per goal, then the other goals.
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
      for (p = 1; p <= 5; p++) {
        id = "P" p
        if (id in met) printf "%s %-6s %s\n", id, (met[id] ? "MET" : "MISSED"), figures[id]
        else printf "%s %-6s no benchmark of this build measures it\n", id, "-"
      }
      others = 0
      for (i = 1; i <= n; i++) {
        id = order[i]
        if (id ~ /^P[1-5]$/) continue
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

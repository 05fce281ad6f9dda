#!/usr/bin/env bash
# The main command: builds the deliverables in a release build, starts a private database server
# in the build folder with the model database from schema/*.sql, runs the demo job
# examples/demo.job on the sample model "Bike Works" with the stand-in host orvik, prints its
# results and stops the server again, whatever happens. Returns the job's exit status.
#
# The job's log, printed output and WORK data sets stay in the build folder's demo/ folder.
# The data source is handed to the job with --set; it logs in as the local system user over
# the server's socket, so no password is written anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVIK_BUILD:-$root/build/release}
jobs=${ORVIK_JOBS:-$(nproc)}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs"
echo "built: $build/liballocore.so $build/costproc.so $build/eqsolver.so $build/quixjni.so $build/orvik"

server=$build/mariadb
trap '"$root/scripts/mariadb.sh" stop "$server" || true' EXIT
"$root/scripts/mariadb.sh" setup "$server"
# The private data source: ODBCSYSINI and ODBCINI for the driver manager, ORVIK_DB_DSN.
set -a
# shellcheck disable=SC1091
. "$server/db.env"
set +a

demo=$build/demo
rm -rf "$demo"
mkdir -p "$demo/work"
status=0
ORVIKROOT=$build "$build/orvik" --set "DSN=$ORVIK_DB_DSN" --log "$demo/demo.log" --lst "$demo/demo.lst" \
  --dump-work "$demo/work" "$root/examples/demo.job" || status=$?

# A data set of WORK as a table: its CSV with the columns aligned.
table() {
  awk -F, '{ for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) }
             if (NF > cols) cols = NF }
           END { for (r = 1; r <= NR; r++) { line = "  "
                   for (i = 1; i <= cols; i++) line = line sprintf("%-" width[i] + 2 "s", cell[r, i])
                   sub(/ +$/, "", line); print line } }' "$1"
}

echo
echo "== Bike Works: examples/demo.job (log: $demo/demo.log)"
echo
echo "-- Operation summaries"
if [ -s "$demo/demo.lst" ]; then
  cat -s "$demo/demo.lst"
else
  echo "  (none: no engine statement ran to its end)"
fi
echo
echo "-- FACTGEN"
if grep -q "rows written to" "$demo/demo.lst" 2>/dev/null; then
  grep "rows written to" "$demo/demo.lst" | sed 's/^ */  fact rows counted: /'
else
  echo "  (no count: FACTGEN did not run; see the log)"
fi
echo
echo "-- Every account of March with its calculated cost (QUERY / OUT=WORK.COSTS)"
if [ -s "$demo/work/costs.csv" ]; then
  table "$demo/work/costs.csv"
else
  echo "  (no rows: the query did not run; see the log)"
fi
if grep -qE '^(ERROR|WARNING)' "$demo/demo.log"; then
  echo
  echo "-- Errors and warnings of the log"
  grep -E '^(ERROR|WARNING)' "$demo/demo.log" | sed 's/^/  /'
fi
echo
echo "== the job ended with exit status $status"
exit "$status"

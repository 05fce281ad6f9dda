#!/usr/bin/env bash
# Servers on fresh data folders set up side by side, as the test lanes of a clean checkout do:
# each one must come up with its model database. (Their bootstraps once shared the machine's
# temporary folder and removed each other's temporary tables, so some set-ups failed.)
set -euo pipefail
mariadb_sh=$(cd "$(dirname "$0")/.." && pwd)/mariadb.sh
work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/fresh-servers.XXXXXX")
servers=6
cleanup() {
  local i
  for ((i = 1; i <= servers; i++)); do "$mariadb_sh" stop "$work/s$i" >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap cleanup EXIT

pids=()
for ((i = 1; i <= servers; i++)); do
  "$mariadb_sh" setup "$work/s$i" >"$work/out$i" 2>&1 &
  pids+=($!)
done
failures=0
for ((i = 1; i <= servers; i++)); do
  if ! wait "${pids[$((i - 1))]}"; then
    echo "FAILED: the set-up of server $i:" >&2
    cat "$work/out$i" >&2
    failures=$((failures + 1))
  elif ! "$mariadb_sh" client "$work/s$i" -N -e "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = DATABASE()" | grep -qv '^0$'; then
    echo "FAILED: server $i has no model tables" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "$servers fresh servers set up side by side"

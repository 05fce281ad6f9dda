#!/usr/bin/env bash
# The layer check on small trees: each case lays out a README paragraph and a few engine
# files and says whether the check passes.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-engine-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

layers='Engine layers, lowest first: `low`, `mid`, `high`.'
allowing='Engine layers, lowest first: `low`, `mid`, `high`. Allowed: `low` -> `mid` (why).'

twice='Engine layers, lowest first: `low`, `mid`, `high`, `low`.'

# case NAME EXPECT(pass|fail) README-PARAGRAPH FILE=INCLUDED ...
# INCLUDED is a folder of engine/ (#include "engine/FOLDER/x.h") or the include's own text
# ("../high/x.h", <engine/high/x.h>).
failures=0
run_case() {
  local name=$1 expect=$2 paragraph=$3
  shift 3
  local tree=$work/$name
  mkdir -p "$tree/engine/low" "$tree/engine/mid" "$tree/engine/high"
  printf '# Project\n\n%s\n\nNext paragraph `low` -> `high`.\n' "$paragraph" >"$tree/README.md"
  local spec file target
  for spec in "$@"; do
    file=${spec%%=*}
    target=${spec##*=}
    mkdir -p "$(dirname "$tree/engine/$file")"
    case $target in
      \"* | \<*) printf '#include %s\n' "$target" >>"$tree/engine/$file" ;;
      *) printf '#include "engine/%s/x.h"\n' "$target" >>"$tree/engine/$file" ;;
    esac
  done
  local got=pass
  "$check" "$tree" >"$tree/out" 2>&1 || got=fail
  if [[ $got != "$expect" ]]; then
    echo "FAILED $name: expected $expect, got $got" >&2
    cat "$tree/out" >&2
    failures=$((failures + 1))
  fi
}

run_case downward          pass "$layers"   high/a.cpp=mid mid/b.h=low high/c.h=high
run_case upward            fail "$layers"   low/a.cpp=high
run_case upward_in_header  fail "$layers"   mid/a.h=high
run_case allowed           pass "$allowing" low/a.cpp=mid
run_case allowed_one_way   fail "$allowing" low/a.cpp=high
run_case tests_aside       pass "$layers"   low/tests/a_test.cpp=high low/fuzz/f.cpp=high
run_case unused_exception  fail "$allowing" high/a.cpp=low
run_case unplaced_folder   fail "$layers"   other/a.cpp=low
run_case no_paragraph      fail "Layers are not written down."
run_case listed_twice      fail "$twice"
run_case relative_upward   fail "$layers"   mid/a.cpp='"../high/x.h"'
run_case relative_deep     fail "$layers"   mid/sub/a.cpp='"../../high/x.h"'
run_case relative_downward pass "$layers"   high/a.cpp='"../mid/x.h"' high/sub/b.h='"../c.h"' mid/d.h='"./e.h"'
run_case angle_upward      fail "$layers"   mid/a.cpp='<engine/high/x.h>'
run_case angle_downward    pass "$layers"   high/a.h='<engine/low/x.h>' low/b.cpp='<vector>'
run_case inl_upward        fail "$layers"   low/a.inl=high
for suffix in hh hpp hxx ipp tpp tcc inc c cc cxx; do
  run_case "suffix_$suffix" fail "$layers" "low/a.$suffix=high"
done
run_case proc_include      fail "$layers"   high/a.cpp='"proc/kernel.h"'
run_case host_include      fail "$layers"   high/a.h='<host/orvik/host.h>'
run_case host_relative     fail "$layers"   low/a.cpp='"../../host/odbc/x.h"'
run_case proc_host_tests   pass "$layers"   low/tests/a_test.cpp='"host/odbc/x.h"' low/fuzz/f.cpp='"proc/x.h"'

if [[ $failures != 0 ]]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "every case of the layer check passed"

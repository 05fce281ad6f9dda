#!/usr/bin/env bash
# Fuzzes the formula lexer and parser: builds the libFuzzer target in engine/formula/fuzz with
# clang under AddressSanitizer and UBSan (apart from the main build), then runs it for a bounded
# time over a working corpus seeded from engine/formula/fuzz/corpus.
#   scripts/fuzz-formula.sh [seconds (default 60)] [work folder (default build/fuzz)]
# Exits 77, which ctest reports as skipped, when clang or its libFuzzer runtime is missing.
# A crash, hang, leak or sanitizer report fails the run; the input that caused it is kept in
# the work folder as crash-*, timeout-* or leak-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
work=${2:-$root/build/fuzz}
jobs=${ORVIK_JOBS:-$(nproc)}

cxx=${ORVIK_FUZZ_CXX:-}
if [ -z "$cxx" ]; then
  for candidate in clang++ clang++-14; do
    if command -v "$candidate" >/dev/null 2>&1; then
      cxx=$candidate
      break
    fi
  done
fi
if [ -z "$cxx" ]; then
  echo "fuzz-formula: skipped, no clang++ on PATH (Debian: apt-get install clang libclang-rt-14-dev)"
  exit 77
fi

mkdir -p "$work/obj" "$work/corpus"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=all -I"$root")

probe="$work/obj/probe.cpp"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$probe"
if ! "$cxx" "${flags[@]}" -fsanitize=fuzzer "$probe" -o "$work/obj/probe" >/dev/null 2>&1; then
  echo "fuzz-formula: skipped, $cxx cannot link libFuzzer (Debian: apt-get install libclang-rt-14-dev)"
  exit 77
fi

# The front end and the runtime it stands on; nothing else of the engine.
sources=("$root"/engine/parser/*.cpp
         "$root"/engine/formula/{brix_ast,brix_expr_lexer,brix_expr_parser,string_buffer}.cpp
         "$root"/engine/formula/fuzz/formula_fuzz.cpp)
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} sh -c 'o="$1/obj/$(echo "$2" | tr / _).o"; shift 2; exec "$@" -c "$0" -o "$o"' \
    {} "$work" {} "$cxx" "${flags[@]}"
objects=()
for s in "${sources[@]}"; do
  objects+=("$work/obj/$(echo "$s" | tr / _).o")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer "${objects[@]}" -o "$work/formula_fuzz"

echo "fuzz-formula: running for ${seconds}s"
"$work/formula_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/engine/formula/fuzz/formula.dict" -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/corpus" "$root/engine/formula/fuzz/corpus"

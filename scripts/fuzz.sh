#!/usr/bin/env bash
# Fuzzes a front end of the project: builds its libFuzzer target with clang under
# AddressSanitizer and UBSan (apart from the main build), then runs it for a bounded time over a
# working corpus seeded from the target's seeds.
#   scripts/fuzz.sh formula|job [seconds (default 60)] [work folder (default build/fuzz/TARGET)]
# formula: the formula lexer and parser (engine/formula/fuzz).
# job: the job reader, echo and statement parser of orvik with the grammar of procedure ZELT
#      (host/orvik/fuzz), seeded with the example jobs; a secret shown in a line the run
#      writes is a fault too.
# Exits 77, which ctest reports as skipped, when clang or its libFuzzer runtime is missing.
# A crash, hang, leak or sanitizer report fails the run; the input that caused it is kept in
# the work folder as crash-*, timeout-* or leak-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?the fuzz target: formula or job}
seconds=${2:-60}
work=${3:-$root/build/fuzz/$target}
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
  echo "fuzz-$target: skipped, no clang++ on PATH (Debian: apt-get install clang libclang-rt-14-dev)"
  exit 77
fi

mkdir -p "$work/obj" "$work/corpus"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=all -I"$root")

probe="$work/obj/probe.cpp"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$probe"
if ! "$cxx" "${flags[@]}" -fsanitize=fuzzer "$probe" -o "$work/obj/probe" >/dev/null 2>&1; then
  echo "fuzz-$target: skipped, $cxx cannot link libFuzzer (Debian: apt-get install libclang-rt-14-dev)"
  exit 77
fi

case $target in
formula)
  # The front end and the runtime it stands on; nothing else of the engine.
  sources=("$root"/engine/parser/*.cpp
           "$root"/engine/formula/{brix_ast,brix_expr_lexer,brix_expr_parser,string_buffer}.cpp
           "$root"/engine/formula/fuzz/formula_fuzz.cpp)
  seeds=("$root/engine/formula/fuzz/corpus")
  options=(-max_len=4096 -dict="$root/engine/formula/fuzz/formula.dict")
  ;;
job)
  # The job reader, its echo, the statement parser, its records and traces and the grammar of
  # procedure ZELT; the example jobs and the inputs that found faults are the seeds.
  sources=("$root"/host/orvik/{job_text,job_echo,statement_parser,statement_record,transcode}.cpp
           "$root"/proc/grammar.cpp
           "$root"/host/orvik/fuzz/job_fuzz.cpp)
  seeds=("$root/host/orvik/fuzz/corpus" "$root/examples")
  options=(-max_len=16384)
  ;;
*)
  echo "fuzz: unknown target $target (formula or job)" >&2
  exit 2
  ;;
esac
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} sh -c 'o="$1/obj/$(echo "$2" | tr / _).o"; shift 2; exec "$@" -c "$0" -o "$o"' \
    {} "$work" {} "$cxx" "${flags[@]}"
objects=()
for s in "${sources[@]}"; do
  objects+=("$work/obj/$(echo "$s" | tr / _).o")
done
"$cxx" "${flags[@]}" -fsanitize=fuzzer "${objects[@]}" -o "$work/${target}_fuzz"

echo "fuzz-$target: running for ${seconds}s"
# A fault exits 1: libFuzzer's own exit code for it, 77, is the one ctest takes for skipped.
"$work/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -error_exitcode=1 "${options[@]}" \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}"

#!/usr/bin/env bash
# Fuzzes the formula lexer and parser (scripts/fuzz.sh formula).
#   scripts/fuzz-formula.sh [seconds (default 60)] [work folder (default build/fuzz/formula)]
exec "$(dirname "$0")/fuzz.sh" formula "$@"

#!/usr/bin/env bash
# Builds the package as a contributor's `devtools::load_all()` or
# `devtools::test()` does (the debug flavour of tools/lib.sh: pkgbuild's
# -UNDEBUG -g -O0 -Wall -pedantic, through R_MAKEVARS_USER) and runs the whole
# test suite on that build, on the R first on PATH. Without NDEBUG, Rcpp's
# headers check their own assertions, and some of its conversions abort R
# where a release build throws, so a routine must never reach one.
#
# A compiler warning located in the package's own sources (src/*.cpp,
# src/*.h) fails the run, as does any failing test or an R that dies; a
# warning located in R's or Rcpp's headers is not the package's to fix and is
# only counted.
tool=debug
. "$(dirname "$0")/lib.sh"

setup
use_build debug
build_log=$lib/.velotarpin-build.log
[ -f "$build_log" ] || failed "no compiler log in $lib; remove $lib and run this again"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gcc names a file as the build gave it: the package's own as a bare name in
# src/ (or a path ending in src/NAME), anything else by its full path.
own=$(for f in "${cpp_sources[@]}" "${cpp_headers[@]}"; do basename "$f"; done)
grep -E '^[^ :]+:[0-9]+(:[0-9]+)?: warning: ' "$build_log" >"$work/warnings" || true
awk -F: -v own="$own" '
  BEGIN { n = split(own, names, "\n"); for (i = 1; i <= n; i++) mine[names[i]] = 1 }
  {
    file = $1; sub(/^\.\//, "", file)
    base = file; sub(/.*\//, "", base)
    if (mine[base] && (file == base || file ~ ("(^|/)src/" base "$"))) print
  }' "$work/warnings" | sort -u >"$work/own"
n_own=$(wc -l <"$work/own")
n_other=$(($(wc -l <"$work/warnings") - n_own))

status=0
rscript tools/run-tests.R tests/testthat 2>&1 | tee "$work/tests.out" || status=${PIPESTATUS[0]}
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$work/tests.out" | tail -n 1 || true)

if [ "$n_own" -ne 0 ]; then
  echo "$tool: compiler warnings in the package's own sources:" >&2
  grep -F -f "$work/own" -A 2 --no-group-separator "$build_log" >&2 || cat "$work/own" >&2
fi
flags="-UNDEBUG -g -O0 -Wall -pedantic"
if [ "$status" -gt 128 ]; then
  failed "R died with signal $((status - 128)) in the suite on the debug build ($flags); $n_own warnings from src/"
fi
if [ "$n_own" -ne 0 ] || [ "$status" -ne 0 ] || [ -z "$summary" ]; then
  failed "${summary:-no test summary} on the debug build ($flags); $n_own warnings from src/; exit status $status"
fi
ok "debug build ($flags): 0 warnings from src/ ($n_other from R's and Rcpp's headers not counted), $summary"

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

flags="-UNDEBUG -g -O0 -Wall -pedantic"

# gcc names a file as the build gave it: the package's own as a bare name in
# src/ (or a path ending in src/NAME), anything else by its full path.
count_warnings() {
  local build_log=$lib/.velotarpin-build.log own all mine n_own n_other
  if [ ! -f "$build_log" ]; then
    suite_findings+=("no compiler log in $lib; remove $lib and run this again")
    return 0
  fi
  own=$(for f in "${cpp_sources[@]}" "${cpp_headers[@]}"; do basename "$f"; done)
  all=$(grep -E '^[^ :]+:[0-9]+(:[0-9]+)?: warning: ' "$build_log" || true)
  mine=$(awk -F: -v own="$own" '
    BEGIN { n = split(own, names, "\n"); for (i = 1; i <= n; i++) mine[names[i]] = 1 }
    {
      file = $1; sub(/^\.\//, "", file)
      base = file; sub(/.*\//, "", base)
      if (mine[base] && (file == base || file == "kernels/" base || file ~ ("(^|/)src/(kernels/)?" base "$"))) print
    }' <<<"$all" | sort -u)
  n_own=$(grep -c . <<<"$mine" || true)
  n_other=$(($(grep -c . <<<"$all" || true) - n_own))
  if [ "$n_own" -ne 0 ]; then
    echo "$tool: compiler warnings in the package's own sources:" >&2
    grep -F -f <(echo "$mine") -A 2 --no-group-separator "$build_log" >&2 || echo "$mine" >&2
    suite_findings+=("$n_own warnings from src/")
  fi
  detail="debug build ($flags): $n_own warnings from src/ ($n_other from R's and Rcpp's headers not counted)"
}
run_suite debug --after count_warnings

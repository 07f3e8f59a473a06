#!/usr/bin/env bash
# Runs the benchmark: installs what is missing, builds the package with R's
# own flags into its private library (tools/lib.sh: rebuilt whenever the
# sources, R, Rcpp or the flags change, so it never times a stale or
# sanitizer build) and runs bench/bench.R in one R process, then
# bench/codes.R (raw codes and decompression), bench/wrappers.R (each
# wrapper against its bare .Call), bench/rows.R (row codes),
# bench/patterns.R (row patterns against vctrs, data.table and mice) and
# bench/na_patterns.R (missing-data patterns against those and collapse)
# and bench/small_patterns.R (both on small tables), the last three pinned
# to one core (data.table would otherwise use threads),
# with their peers installed from Debian, each in another. Arguments go to
# all of them (--quick).
tool=bench
. "$(dirname "$0")/../tools/lib.sh"

setup
setup vctrs data.table mice collapse
use_build plain
start=$SECONDS
rscript bench/bench.R "$@" || failed "bench/bench.R stopped with an error"
rscript bench/codes.R "$@" || failed "bench/codes.R stopped with an error"
rscript bench/wrappers.R "$@" || failed "bench/wrappers.R stopped with an error"
rscript bench/rows.R "$@" || failed "bench/rows.R stopped with an error"
one_core=()
if command -v taskset >/dev/null 2>&1; then
  one_core=(taskset -c "${BENCH_CORE:-0}")
fi
"${one_core[@]}" Rscript --no-init-file bench/patterns.R "$@" || failed "bench/patterns.R stopped with an error"
"${one_core[@]}" Rscript --no-init-file bench/na_patterns.R "$@" || failed "bench/na_patterns.R stopped with an error"
"${one_core[@]}" Rscript --no-init-file bench/small_patterns.R "$@" || failed "bench/small_patterns.R stopped with an error"
case " $* " in
  *" --quick "*) ok "quick run in $((SECONDS - start)) s; nothing written" ;;
  *) ok "$((SECONDS - start)) s; bench/RESULTS.md (with its raw-code, wrapper, row, pattern, missing-data and small-table sections) and man/figures/compress.png written" ;;
esac

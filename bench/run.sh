#!/usr/bin/env bash
# Runs the benchmark: installs what is missing, builds the package with R's
# own flags into its private library (tools/lib.sh: rebuilt whenever the
# sources, R, Rcpp or the flags change, so it never times a stale or
# sanitizer build) and runs bench/bench.R in one R process. Arguments go to
# bench.R (--quick).
tool=bench
. "$(dirname "$0")/../tools/lib.sh"

setup
use_build plain
rscript bench/bench.R "$@"

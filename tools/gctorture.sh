#!/usr/bin/env bash
# Runs the torture table (tests/testthat/helper-torture-cases.R, through
# tests/testthat/test-gctorture.R) with VELOTARPIN_TEST_GCTORTURE=true against
# a build with R's usual flags (see tools/lib.sh): each case under
# gctorture(TRUE), which collects garbage at every allocation, and then
# plainly, both against the case's outcome. The file runs alone in a fresh R,
# so the very first call of each routine, which fills its statics, is
# tortured. Only the .Call is tortured; the run takes seconds, not hours.
# Prints the test output and one verdict line; exits 1 on a mismatch.
tool=gctorture
. "$(dirname "$0")/lib.sh"

started=$SECONDS
count_cases() {
  local cases
  cases=$(rscript -e 'for (h in Sys.glob("tests/testthat/helper-*.R")) sys.source(h, envir = globalenv())
    cat(length(torture_cases()))' 2>/dev/null) || cases="?"
  detail="$cases cases, each tortured and plain, all as expected, $((SECONDS - started)) s"
}
export VELOTARPIN_TEST_GCTORTURE=true
run_suite plain --filter '^gctorture$' --after count_cases

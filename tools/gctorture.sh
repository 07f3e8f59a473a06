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

setup
use_build plain
started=$SECONDS
status=0
out=$(VELOTARPIN_TEST_GCTORTURE=true rscript tools/run-tests.R tests/testthat '^gctorture$' 2>&1) || status=$?
echo "$out"
summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed' <<<"$out" | tail -n 1 || true)
cases=$(rscript -e 'for (h in Sys.glob("tests/testthat/helper-*.R")) sys.source(h, envir = globalenv())
  cat(length(torture_cases()))' 2>/dev/null || echo "?")
if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
  failed "${summary:-no test summary}, $cases cases, exit status $status"
fi
ok "$cases cases, each tortured and plain, all as expected, $((SECONDS - started)) s"

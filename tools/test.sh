#!/usr/bin/env bash
# Runs the test suite: installs what is missing, builds the package into its
# private library (see tools/lib.sh) when anything that goes into it has
# changed, runs tests/testthat against it and ends with the line
# "N passed, N failed, N skipped". Exits non-zero on any failure.
# VELOTARPIN_TEST_LONG=true adds the long-vector tests
# (tests/testthat/test-long-vectors.R, whose skip message says how much memory
# they need).
tool='test'
. "$(dirname "$0")/lib.sh"

run_suite plain --closing-line

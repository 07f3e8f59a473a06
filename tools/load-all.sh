#!/usr/bin/env bash
# Runs the test suite as a contributor's devtools::test() does: the package
# comes from the source tree through pkgload::load_all() (which compiles
# src/ in place, with pkgbuild's debug flags), not from an installed build,
# so the tests that start a child R session must give it the source under
# test themselves (tests/testthat/helper-fresh-r.R). No build of lib.sh's is
# used and no library is put in R_LIBS; an older velotarpin installed in any
# library must change nothing. Ends with the count line of tools/run-tests.R
# ("N passed, N failed, N skipped") and the verdict, and fails on any failure
# or when nothing passed.
tool=load-all
. "$(dirname "$0")/lib.sh"

setup testthat pkgload pkgbuild
# pkgbuild compiles through R CMD SHLIB, whose make takes its jobs from here.
export MAKEFLAGS=${MAKEFLAGS:--j$(nproc)}

out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
VELOTARPIN_TEST_LOAD=source rscript tools/run-tests.R tests/testthat | tee "$out" || status=$?
counts=$(tail -n 1 "$out")
case "$counts" in
  *" passed, "*" failed, "*" skipped") ;;
  *) failed "no count line from the suite under load_all(); exit status $status" ;;
esac
[ "$status" -eq 0 ] || failed "under load_all(): $counts"
ok "under load_all(): $counts"

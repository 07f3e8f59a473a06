#!/usr/bin/env bash
# Runs the test suite as a contributor's loop runs it: devtools::load_all(),
# then devtools::test(), twice in one R session, as someone who edits, loads
# and tests again would (tools/run-tests.R, VELOTARPIN_TEST_LOAD=devtools).
# The package comes from the source tree, compiled by pkgbuild with its debug
# flags, not from an installed build, so the tests that start a child R
# session must give it the source under test themselves
# (tests/testthat/helper-fresh-r.R), and the tests that look at the loaded
# library must find the copy this load_all() made among the copies an
# earlier load left loaded (tests/testthat/helper-library.R). No library is
# put in R_LIBS; an older velotarpin installed in any library must change
# nothing.
#
# The suite runs in a copy of the work tree (tracked and new files, not what
# git ignores, as tools/check.sh builds from), as a fresh clone would hold
# it: load_all() compiles in place, and objects left in the tree by another
# R (CI runs this on two) would be loaded as they are. The work tree gets no
# object files.
#
# Each round ends with its count line ("round 1 of 2: N passed, N failed,
# N skipped"); every file runs whatever fails. Fails on any failure, on any
# warning (from load_all() or a test: ", N warnings"), when nothing passed,
# or when the session stopped early (the counts so far and where).
tool=load-all
. "$(dirname "$0")/lib.sh"

setup testthat devtools
# pkgbuild compiles through R CMD SHLIB, whose make takes its jobs from here.
export MAKEFLAGS=${MAKEFLAGS:--j$(nproc)}

# The work tree's files, as tools/check.sh copies them, into DEST.
copy_work_tree() { # dest
  mkdir -p "$1"
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
      (cd "$root" && xargs -0 -r tar cf - --ignore-failed-read 2>/dev/null) |
      (cd "$1" && tar xf -)
  else
    cp -R "$root/." "$1"
    rm -rf "$1/.lib" "$1/.git" "$1"/src/*.o "$1"/src/*.so "$1"/src/*.dll
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy_work_tree "$work/velotarpin"
cd "$work/velotarpin"

VELOTARPIN_TEST_LOAD=devtools VELOTARPIN_TEST_ROUNDS=2 run_tests_r rscript tests/testthat
[ "$suite_stopped" = false ] || failed "$suite_summary"
[ "$suite_status" -eq 0 ] || failed "devtools::load_all() and devtools::test(), twice in one session: $suite_summary"
ok "devtools::load_all() and devtools::test(), twice in one session: $suite_summary"

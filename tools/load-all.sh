#!/usr/bin/env bash
# Runs the test suite as a contributor's devtools::test() does: the package
# comes from the source tree through pkgload::load_all(), which compiles
# src/ with pkgbuild's debug flags, not from an installed build, so the tests
# that start a child R session must give it the source under test themselves
# (tests/testthat/helper-fresh-r.R). No library is put in R_LIBS; an older
# velotarpin installed in any library must change nothing.
#
# The suite runs in a copy of the work tree (tracked and new files, not what
# git ignores, as tools/check.sh builds from), as a fresh clone would hold
# it: load_all() compiles in place, and objects left in the tree by another
# R (CI runs this on two) would be loaded as they are. The work tree gets no
# object files.
#
# Ends with the count line of tools/run-tests.R ("N passed, N failed,
# N skipped") and the verdict; fails on any failure or when nothing passed.
tool=load-all
. "$(dirname "$0")/lib.sh"

setup testthat pkgload pkgbuild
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

status=0
VELOTARPIN_TEST_LOAD=source rscript tools/run-tests.R tests/testthat | tee "$work/out" || status=$?
counts=$(tail -n 1 "$work/out")
case "$counts" in
  *" passed, "*" failed, "*" skipped") ;;
  *) failed "no count line from the suite under load_all(); exit status $status" ;;
esac
[ "$status" -eq 0 ] || failed "under load_all(): $counts"
ok "under load_all(): $counts"

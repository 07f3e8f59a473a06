#!/usr/bin/env bash
# Writes the help pages (man/) and NAMESPACE from the roxygen2 comments in R/,
# which are their one source. With --check it writes nothing: it runs roxygen2
# on a temporary copy and fails if man/ or NAMESPACE differ from what it makes,
# so a help text edited by hand, or a comment changed without regenerating,
# cannot land.
# Usage: bash tools/document.sh [--check]
tool=document
. "$(dirname "$0")/lib.sh"

setup roxygen2 >/dev/null

# The R code is sourced, not compiled: the pages need nothing from the library.
roxygenise='suppressMessages(roxygen2::roxygenise(commandArgs(TRUE)[1], load_code = roxygen2::load_source))'

if [ "${1:-}" != --check ]; then
  rscript -e "$roxygenise" "$root"
  ok "man/ and NAMESPACE written"
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/velotarpin"
cp -R DESCRIPTION NAMESPACE LICENSE R man "$tmp/velotarpin/"
if ! rscript -e "$roxygenise" "$tmp/velotarpin" >"$tmp/log" 2>&1; then
  cat "$tmp/log" >&2
  failed "roxygen2 did not run"
fi
if diff -ruN man "$tmp/velotarpin/man" >"$tmp/diff" &&
  diff -uN NAMESPACE "$tmp/velotarpin/NAMESPACE" >>"$tmp/diff"; then
  ok "man/ and NAMESPACE are what roxygen2 writes from R/"
else
  cat "$tmp/diff"
  failed "man/ or NAMESPACE differ from what roxygen2 writes; run make document"
fi

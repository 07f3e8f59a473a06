#!/usr/bin/env bash
# Writes the help pages (man/) and NAMESPACE from the roxygen2 comments in R/,
# which are their one source. With --check it writes nothing: it runs roxygen2
# on a temporary copy and fails if man/ or NAMESPACE differ from what it makes,
# so a help text edited by hand, or a comment changed without regenerating,
# cannot land.
# Usage: bash tools/document.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
[ "${1:-}" = --check ] && check=true

bash tools/setup.sh roxygen2 >/dev/null

# The R code is sourced, not compiled: the pages need nothing from the library.
roxygenise='suppressMessages(roxygen2::roxygenise(commandArgs(TRUE)[1], load_code = roxygen2::load_source))'

if [ "$check" = false ]; then
  Rscript --no-init-file -e "$roxygenise" "$PWD"
  echo "document: OK (man/ and NAMESPACE written)"
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/velotarpin"
cp -R DESCRIPTION NAMESPACE LICENSE R man "$tmp/velotarpin/"
Rscript --no-init-file -e "$roxygenise" "$tmp/velotarpin" >"$tmp/log" 2>&1 || {
  cat "$tmp/log" >&2
  echo "document: FAILED (roxygen2 did not run)"
  exit 1
}
if diff -ruN man "$tmp/velotarpin/man" >"$tmp/diff" && diff -uN NAMESPACE "$tmp/velotarpin/NAMESPACE" >>"$tmp/diff"; then
  echo "document: OK (man/ and NAMESPACE are what roxygen2 writes from R/)"
else
  cat "$tmp/diff"
  echo "document: FAILED (man/ or NAMESPACE differ from what roxygen2 writes; run make document)"
  exit 1
fi

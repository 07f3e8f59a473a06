#!/usr/bin/env bash
# Builds and installs the package into the private library .lib/ (or the
# library given as $1), showing the compiler output only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."

lib="${1:-$PWD/.lib}"
mkdir -p "$lib"
log=$(mktemp)
if ! R CMD INSTALL --preclean --no-test-load --library="$lib" . >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install: R CMD INSTALL failed" >&2
  exit 1
fi
rm -f "$log"
rm -f src/*.o src/*.so

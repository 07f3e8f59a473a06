#!/usr/bin/env bash
# Builds and installs the package into a private library: $1, else
# $VELOTARPIN_LIB, else .lib/. The build runs in a temporary copy of the
# sources, so the work tree gets no object files and several builds (say, a
# sanitizer build beside a plain one) can run at once. Compiler output is
# shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."

lib="${1:-${VELOTARPIN_LIB:-$PWD/.lib}}"
mkdir -p "$lib"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/velotarpin"
cp -R DESCRIPTION NAMESPACE LICENSE R src "$tmp/velotarpin/"
[ -d man ] && cp -R man "$tmp/velotarpin/"
rm -f "$tmp"/velotarpin/src/*.o "$tmp"/velotarpin/src/*.so
if ! R CMD INSTALL --no-test-load --library="$lib" "$tmp/velotarpin" >"$tmp/log" 2>&1; then
  cat "$tmp/log" >&2
  echo "install: R CMD INSTALL failed" >&2
  exit 1
fi

#!/usr/bin/env bash
# Builds and installs the package (R's own flags) into a private library:
# $1, else $VELOTARPIN_LIB, else .lib/plain-R<version> (see tools/lib.sh). It
# builds only when the sources, R, Rcpp or the flags have changed since the
# last build there.
# Usage: bash tools/install.sh [library]
tool=install
. "$(dirname "$0")/lib.sh"

[ -z "${1:-}" ] || VELOTARPIN_LIB=$1
use_build plain

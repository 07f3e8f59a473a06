#!/usr/bin/env bash
# Runs the benchmark: installs what is missing, builds the package into a
# library of its own (so it never times a stale or sanitizer build) and runs
# bench/bench.R in one R process, then bench/codes.R (raw codes and
# decompression) in another. Arguments go to both (--quick).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
lib=$(mktemp -d)
trap 'rm -rf "$lib"' EXIT
VELOTARPIN_LIB="$lib" bash tools/install.sh
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla bench/bench.R "$@"
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla bench/codes.R "$@"

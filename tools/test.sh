#!/usr/bin/env bash
# Runs the test suite: installs what is missing, builds the package into a
# private library ($VELOTARPIN_LIB, else .lib/), runs tests/testthat against it and ends with the
# line "N passed, N failed, N skipped". Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/install.sh
R_LIBS="${VELOTARPIN_LIB:-$PWD/.lib}${R_LIBS:+:$R_LIBS}" Rscript --vanilla tools/run-tests.R tests/testthat

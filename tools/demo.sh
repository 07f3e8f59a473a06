#!/usr/bin/env bash
# Installs what is missing, builds the package into .lib/ and runs a short
# demonstration of both routines.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/install.sh
R_LIBS="${VELOTARPIN_LIB:-$PWD/.lib}${R_LIBS:+:$R_LIBS}" Rscript --vanilla tools/demo.R

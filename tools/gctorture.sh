#!/usr/bin/env bash
# Builds the package into a private library ($VELOTARPIN_GCT_LIB, else
# /tmp/lib-gct) with R's usual flags and runs tools/gctorture.R against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
lib="${VELOTARPIN_GCT_LIB:-/tmp/lib-gct}"
echo "gctorture: building into $lib"
bash tools/install.sh "$lib"
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript --vanilla tools/gctorture.R

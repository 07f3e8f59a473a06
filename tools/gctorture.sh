#!/usr/bin/env bash
# Builds the package with R's usual flags into its private library (see
# tools/lib.sh) and runs tools/gctorture.R against it.
tool=gctorture
. "$(dirname "$0")/lib.sh"

setup
use_build plain
rscript tools/gctorture.R

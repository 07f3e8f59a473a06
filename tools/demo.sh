#!/usr/bin/env bash
# Installs what is missing (R and Rcpp: the demonstration needs nothing else),
# builds the package into its private library and runs a short demonstration
# of both routines.
tool=demo
. "$(dirname "$0")/lib.sh"

setup Rcpp
use_build plain
rscript tools/demo.R || failed "tools/demo.R stopped with an error"
ok "both routines shown"

#!/usr/bin/env bash
# Installs what is missing (R and Rcpp: the demonstration needs nothing else),
# builds the package into its private library and runs tools/demo.R, a short
# demonstration of every exported function. `make demo` does the same.
tool=demo
. "$(dirname "$0")/lib.sh"

setup Rcpp
use_build plain
rscript tools/demo.R || failed "tools/demo.R stopped with an error"
ok "every exported function shown"

#!/usr/bin/env bash
# Leak soak (tools/soak.R) against a fresh build of the package, in an R
# process of its own so that a crash or a hang fails the run.
#
#   SOAK_CALLS      calls of each routine (default 100000). A case that
#                   leaks one cons cell a call shows once SOAK_CALLS over the
#                   cases of its kind (80 at most now; the run prints them)
#                   passes the limit of 200 cells: from about 16000 calls.
#                   CI runs 40000.
#   SOAK_TIMEOUT    seconds before the run counts as hung (default 1800)
# The package is built as tools/lib.sh says (VELOTARPIN_LIB overrides).
# Prints the memory figures and one verdict line; exits 1 on any finding.
tool=soak
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

setup >/dev/null
use_build plain
# Rscript reads its file as it goes: run a copy, so that editing the soak
# meanwhile cannot change a run under way.
cp tools/soak.R "$work/soak.R"

status=0
SOAK_CALLS="${SOAK_CALLS:-100000}" \
  timeout --kill-after=10 "${SOAK_TIMEOUT:-1800}" Rscript --no-init-file "$work/soak.R" >"$work/log" 2>&1 || status=$?
grep -v '^soak: OK' "$work/log" || true
if [ "$status" -eq 0 ] && grep -q '^soak: OK' "$work/log"; then
  grep '^soak: OK' "$work/log"
  exit 0
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  failed "hung: killed after ${SOAK_TIMEOUT:-1800}s"
elif [ "$status" -gt 128 ]; then
  failed "R died with signal $((status - 128))"
elif ! grep -q '^soak: FAILED' "$work/log"; then
  failed "R exited with status $status"
fi
exit 1

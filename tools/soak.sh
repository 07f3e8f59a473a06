#!/usr/bin/env bash
# Leak soak (tools/soak.R) against a fresh build of the package, in an R
# process of its own so that a crash or a hang fails the run.
#
#   SOAK_CALLS      calls of each routine (default 100000)
#   SOAK_TIMEOUT    seconds before the run counts as hung (default 1800)
#   VELOTARPIN_LIB  library to build into (default: a temporary one)
# Prints the memory figures and one verdict line; exits 1 on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lib=${VELOTARPIN_LIB:-$work/lib}

bash tools/setup.sh >/dev/null
bash tools/install.sh "$lib"
# Rscript reads its file as it goes: run a copy, so that editing the soak
# meanwhile cannot change a run under way.
cp tools/soak.R "$work/soak.R"

status=0
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" SOAK_CALLS="${SOAK_CALLS:-100000}" \
  timeout --kill-after=10 "${SOAK_TIMEOUT:-1800}" Rscript --vanilla "$work/soak.R" >"$work/log" 2>&1 || status=$?
grep -v '^soak: OK' "$work/log" || true
if [ "$status" -eq 0 ] && grep -q '^soak: OK' "$work/log"; then
  grep '^soak: OK' "$work/log"
  exit 0
fi
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "soak: FAILED (hung: killed after ${SOAK_TIMEOUT:-1800}s)"
elif [ "$status" -gt 128 ]; then
  echo "soak: FAILED (R died with signal $((status - 128)))"
elif ! grep -q '^soak: FAILED' "$work/log"; then
  echo "soak: FAILED (R exited with status $status)"
fi
exit 1

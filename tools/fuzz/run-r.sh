#!/usr/bin/env bash
# Runs the R-level random driver (tools/fuzz/r_driver.R) against a fresh
# build of the package, each seed in an R process of its own, so that a crash
# (the process dies), a hang (it outlives FUZZ_R_TIMEOUT) or a corrupted
# session (its own closing checks fail) shows as a failure here.
#
#   FUZZ_R_CALLS    calls per seed          (default 25000)
#   FUZZ_R_SEEDS    number of seeds, run side by side (default 4)
#   FUZZ_R_SEED     first seed              (default 1)
#   FUZZ_R_TIMEOUT  seconds per seed        (default 900)
#   VELOTARPIN_LIB  library to build into   (default: see tools/lib.sh)
#   FUZZ_R_GCTORTURE=1  collect garbage at every allocation inside the calls
#                   (slow: about 0.5 s a call; use a few hundred calls)
# Prints one verdict line; exits 1 on any finding.
tool=fuzz-r
. "$(dirname "$0")/../lib.sh"

calls=${FUZZ_R_CALLS:-25000}
seeds=${FUZZ_R_SEEDS:-4}
first=${FUZZ_R_SEED:-1}
limit=${FUZZ_R_TIMEOUT:-900}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

setup >/dev/null
use_build plain
# Rscript reads its file as it goes: run a copy, so that editing the driver
# meanwhile cannot change a run under way.
cp tools/fuzz/r_driver.R "$work/r_driver.R"

start=$SECONDS
pids=()
for s in $(seq "$first" $((first + seeds - 1))); do
  (
    export FUZZ_R_CALLS="$calls" FUZZ_R_SEED="$s" \
      FUZZ_R_PROGRESS="$work/progress-$s"
    exec timeout --kill-after=10 "$limit" Rscript --no-init-file "$work/r_driver.R" >"$work/log-$s" 2>&1
  ) &
  pids+=($!)
done

total=0
failures=()
i=0
for s in $(seq "$first" $((first + seeds - 1))); do
  status=0
  wait "${pids[$i]}" || status=$?
  i=$((i + 1))
  verdict=$(grep '^r_driver: ' "$work/log-$s" | tail -n 1 || true)
  at=$(tr -d ' \n' <"$work/progress-$s" 2>/dev/null || echo "?")
  if [ "$status" -eq 0 ] && [[ "$verdict" == "r_driver: OK"* ]]; then
    echo "  seed $s: ${verdict#r_driver: }"
    n=$(sed -n 's/^r_driver: OK (\([0-9][0-9]*\) calls.*/\1/p' <<<"$verdict")
    total=$((total + ${n:-0}))
    continue
  fi
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    why="hung at call $at (killed after ${limit}s)"
  elif [ "$status" -gt 128 ]; then
    why="R died with signal $((status - 128)) at call $at"
  elif [ -n "$verdict" ]; then
    why=$verdict
  else
    why="R exited with status $status at call $at"
  fi
  echo "  seed $s: $why"
  grep -m 20 -E '^FINDING' "$work/log-$s" || true
  tail -n 15 "$work/log-$s"
  echo "  replay: R_LIBS=$lib FUZZ_R_SEED=$s FUZZ_R_ONLY=$at Rscript --no-init-file tools/fuzz/r_driver.R"
  failures+=("seed $s")
done

elapsed=$((SECONDS - start))
if [ "${#failures[@]}" -gt 0 ]; then
  failed "${failures[*]}; $total calls passed; ${elapsed}s"
fi
ok "$total calls over $seeds seeds, each a well-shaped result or an R condition; session sound after every run; ${elapsed}s"

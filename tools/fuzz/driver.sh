# shellcheck shell=bash disable=SC2154 # work, jobs, seed and cap: the script's
# The seeded kernel driver (kernel_driver.cpp) as the scripts that build and
# run it share it (fuzz/run.sh, platforms.sh); sourced after lib.sh, not run:
#
#   driver, driver_kernels, driver_includes
#                     the driver's source, the directory of the kernels it
#                     tests, and the include paths it is built with
#   driver_faults     the planted faults built into the driver (the numbers
#                     of its FUZZ_MUTANT branches, read from its source, so a
#                     new one is run without being listed anywhere)
#   build NAME CMD... runs the compile command CMD... -o $work/NAME in the
#                     background, at most $jobs at a time; build_wait waits
#                     for them all and fails naming those that did not build
#   fault_caught LOG CMD...
#                     runs a driver with a planted fault (CMD..., an emulator
#                     in front where there is one) and is true when it failed
#                     with a mismatch, as it must (within DRIVER_BOUND_SECONDS,
#                     default 300)
#   run_driver NAME SECONDS FLOOR CMD...
#                     runs a seeded driver by the clock, shows its closing
#                     line, and adds to `findings` when it failed or reached
#                     fewer than FLOOR cases (with floor_past_sweep=true,
#                     FLOOR random cases past the sweep, which always runs
#                     whole); adds its cases to `total` and "NAME CASES" to
#                     `summary`; a run still going DRIVER_BOUND_SECONDS past
#                     SECONDS is cut off and fails
#
# What they use from the script: work (a temporary directory), jobs, seed,
# cap (at most this many cases per driver run; empty for none),
# floor_past_sweep and the arrays findings and summary.

driver=tools/fuzz/kernel_driver.cpp
driver_kernels=src/kernels
# shellcheck disable=SC2034 # for the scripts that source this file
driver_includes=(-I"$driver_kernels" -Itools/fuzz)

driver_faults=$(grep -o 'FUZZ_MUTANT == [0-9][0-9]*' "$driver" | sed 's/.* //' | sort -un | tr '\n' ' ')
driver_faults=${driver_faults% }

building=0
build() { # name compiler flags...
  local name=$1
  shift
  ("$@" -o "$work/$name" >"$work/$name.build" 2>&1 || echo "$name" >>"$work/build-failed") &
  building=$((building + 1))
  if [ "$building" -ge "$jobs" ]; then
    wait -n || true
    building=$((building - 1))
  fi
}
build_wait() {
  wait
  building=0
  if [ -s "$work/build-failed" ]; then
    while read -r name; do cat "$work/$name.build"; done <"$work/build-failed"
    failed "could not build: $(tr "\n" " " <"$work/build-failed")"
  fi
}

# Every driver run is bounded from outside too, in case it cannot even leave:
# the driver's own watchdog ends a stuck case with std::_Exit(), and an
# emulator may not let that end the process. A run cut off this way says so
# in its log and counts as failed (a planted fault is then not caught).
driver_bound=${DRIVER_BOUND_SECONDS:-300}
bounded() { # seconds command...
  local secs=$1 rc=0
  shift
  timeout -k 10 "$secs" "$@" || rc=$?
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "DRIVER CUT OFF: still running after ${secs}s: $*"
  fi
  return "$rc"
}

fault_caught() { # log command...
  local log=$1
  shift
  ! bounded "$driver_bound" "$@" >"$log" 2>&1 && grep -q '^MISMATCH' "$log"
}

# The number of cases a driver's closing line gives (0 when it gave none).
driver_cases() { # line
  local n
  n=$(sed -n 's/^[^:]*: \([0-9][0-9]*\) cases.*/\1/p' <<<"$1")
  echo "${n:-0}"
}

# The cases of its sweep.
driver_sweep() { # line
  local n
  n=$(sed -n 's/^[^:]*: [0-9][0-9]* cases (\([0-9][0-9]*\) sweep.*/\1/p' <<<"$1")
  echo "${n:-0}"
}

floor_past_sweep=false
run_driver() { # name seconds floor command...
  local name=$1 secs=$2 floor=$3 line done_cases counted what=cases
  shift 3
  if ! bounded "$((secs + driver_bound))" "$@" --seconds "$secs" ${cap:+--cases "$cap"} --seed "$seed" --jobs "$jobs" --label "$name" \
    >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    findings+=("$name")
  fi
  line=$(grep -E '^[^:]+: [0-9]+ cases' "$work/$name.log" | tail -n 1 || true)
  echo "  ${line:-$name: no closing line}"
  done_cases=$(driver_cases "$line")
  counted=$done_cases
  if [ "$floor_past_sweep" = true ]; then
    counted=$((done_cases - $(driver_sweep "$line")))
    what="random cases past the sweep"
  fi
  if [ "$counted" -lt "$floor" ] && { [ -z "$cap" ] || [ "$cap" -ge "$floor" ]; }; then
    echo "  $name: $counted $what in ${secs}s, under its floor of $floor"
    findings+=("$name under its floor of $floor $what")
  fi
  total=$((total + done_cases))
  summary+=("$name $done_cases")
}

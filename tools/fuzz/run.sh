#!/usr/bin/env bash
# Fuzzes the chunk-code kernels (src/kernels/chunk_codes.h: encoding into a
# string's or a raw vector's bytes, and decoding), the row kernels
# (src/kernels/row_codes.h: a matrix's row codes both ways), the pattern
# counter (src/kernels/pattern_counts.h: distinct codes counted and ordered)
# and the missing-value kernel (src/kernels/missing_values.h: a table's
# missing cells as rows' bits and codes) on their own, without R:
#
#   1. the seeded driver (kernel_driver.cpp) built three ways: g++ -O2 as R
#      builds packages, clang++ -O3 -march=native so that vectorised paths
#      run, and clang++ with AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. self-check builds of the driver, each with a planted kernel fault
#      (five in encoding, one of them the odd TRUE left to the fast read,
#      two in decoding, four in the row kernels, one in the order of the
#      counted patterns, one in a counted pattern's cells, one in the missing
#      values), which must all be caught
#      (a harness that passes them would pass a real fault too);
#   3. libFuzzer (kernel_fuzzer.cpp), coverage-guided, under ASan and UBSan.
#
# Every case is checked against the plain loop in reference.h (a row against
# its vector's code, counted patterns against a std::map). The seeded drivers run for a time, not a count, so more
# cores do more cases in it; each build must still reach its floor of cases
# in that time, or the run fails (the floors are sized for two cores). The
# planted faults run whatever the time, each until its first mismatch (at
# most FUZZ_MUTANT_CASES cases: a fault not caught in them fails). Sizes:
#   FUZZ_DRIVER_SECONDS  time of each plain build's driver  (default 120)
#   FUZZ_ASAN_SECONDS    time of the ASan build's driver    (default 120)
#   FUZZ_MIN_CASES       floor of cases per plain build     (default 1000000)
#   FUZZ_ASAN_MIN_CASES  floor of cases in the ASan build   (default 200000)
#   FUZZ_CASES           at most this many cases per build  (default: no cap)
#   FUZZ_MUTANT_CASES    cases per planted fault            (default 200000)
#   FUZZ_SECONDS         libFuzzer time per job             (default 60)
#   FUZZ_JOBS            parallel builds, driver threads and libFuzzer jobs
#                        (default: the cores this process may use, nproc)
#   FUZZ_SEED            driver and libFuzzer seed          (default 1)
# Installs clang and its sanitizer and fuzzer runtimes (Debian) when they are
# missing and this runs as root. Prints one verdict line, with the cases each
# build reached; exits 1 on any finding or a floor not reached.
tool=fuzz
. "$(dirname "$0")/../lib.sh"
. tools/fuzz/driver.sh

driver_seconds=${FUZZ_DRIVER_SECONDS:-120}
asan_seconds=${FUZZ_ASAN_SECONDS:-120}
min_cases=${FUZZ_MIN_CASES:-1000000}
asan_min_cases=${FUZZ_ASAN_MIN_CASES:-200000}
cap=${FUZZ_CASES:-}
mutant_cases=${FUZZ_MUTANT_CASES:-200000}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
seed=${FUZZ_SEED:-1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find_clang() {
  local c
  for c in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14; do
    if command -v "$c" >/dev/null 2>&1; then
      echo "$c"
      return 0
    fi
  done
  return 1
}

# True when $clangxx can link a libFuzzer target with both sanitizers.
can_fuzz() {
  [ -n "${clangxx:-}" ] || return 1
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' >"$work/probe.cc"
  "$clangxx" -fsanitize=fuzzer,address,undefined "$work/probe.cc" -o "$work/probe" >/dev/null 2>&1
}

clangxx=$(find_clang || true)
if ! can_fuzz; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "$tool: installing clang and its sanitizer runtimes"
    [ -n "$clangxx" ] || apt_need "$tool" clang
    clangxx=$(find_clang || true)
    [ -n "$clangxx" ] || failed "clang did not install"
    # Debian ships libFuzzer and the sanitizer runtimes for clang N in
    # libclang-rt-N-dev (bookworm: 14).
    ver=$("$clangxx" --version)
    ver=$(sed -n '1s/.*clang version \([0-9][0-9]*\).*/\1/p' <<<"$ver")
    apt_need "$tool" "libclang-rt-$ver-dev" || true
  fi
  can_fuzz || failed "no clang that links -fsanitize=fuzzer,address,undefined (as root this script installs clang and libclang-rt-N-dev)"
fi
command -v g++ >/dev/null 2>&1 || failed "g++ is missing"

mutants=$driver_faults
common=(-std=c++17 -pthread -g -Wall -Wextra "${driver_includes[@]}")
asan=("-fsanitize=address,undefined" -fno-omit-frame-pointer -fno-sanitize-recover=all)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

start=$SECONDS
# The builds run side by side, at most $jobs at a time.
build driver-gcc-O2 g++ -O2 "${common[@]}" "$driver"
build driver-clang-O3-native "$clangxx" -O3 -march=native "${common[@]}" "$driver"
build driver-asan-ubsan "$clangxx" -O1 "${common[@]}" "${asan[@]}" "$driver"
for m in $mutants; do
  build "mutant-$m" g++ -O2 "${common[@]}" -DFUZZ_MUTANT="$m" "$driver"
done
build fuzzer "$clangxx" -O2 "${common[@]}" -fsanitize=fuzzer "${asan[@]}" tools/fuzz/kernel_fuzzer.cpp
build_wait
echo "$tool: $(($(wc -w <<<"$mutants") + 4)) builds ($((SECONDS - start)) s)"

findings=()
total=0
summary=()

# The planted faults first, each for its full count of cases: a harness that
# passes one of them would pass a real fault too.
caught=0
for m in $mutants; do
  if fault_caught "$work/mutant-$m.log" "$work/mutant-$m" --cases "$mutant_cases" --first-mismatch 1 --seed "$seed" --jobs "$jobs"; then
    caught=$((caught + 1))
  else
    echo "  planted fault $m NOT caught"
    findings+=("self-check $m")
  fi
done
nmutants=$(wc -w <<<"$mutants")
echo "  planted faults caught: $caught of $nmutants (each at its first mismatch, within $mutant_cases cases)"

echo "$tool: seeded driver (seed $seed, $jobs jobs; ${driver_seconds}s per plain build, ${asan_seconds}s under ASan)"
run_driver driver-gcc-O2 "$driver_seconds" "$min_cases" "$work/driver-gcc-O2"
run_driver driver-clang-O3-native "$driver_seconds" "$min_cases" "$work/driver-clang-O3-native"
run_driver driver-asan-ubsan "$asan_seconds" "$asan_min_cases" "$work/driver-asan-ubsan"

echo "$tool: libFuzzer (ASan+UBSan, $jobs jobs x ${seconds}s)"
mkdir -p "$work/corpus"
pids=()
for j in $(seq 1 "$jobs"); do
  (cd "$work" && exec ./fuzzer -seed=$((seed * 1000 + j)) -max_total_time="$seconds" -max_len=4096 \
    -use_value_profile=1 -print_final_stats=1 corpus >"fuzzer-$j.log" 2>&1) &
  pids+=($!)
done
runs=0
for j in $(seq 1 "$jobs"); do
  if ! wait "${pids[$((j - 1))]}"; then
    grep -v -E '^#[0-9]+' "$work/fuzzer-$j.log" | tail -n 40
    findings+=("libFuzzer job $j")
  fi
  r=$(sed -n 's/^Done \([0-9][0-9]*\) runs.*/\1/p' "$work/fuzzer-$j.log")
  runs=$((runs + ${r:-0}))
done
corpus=$(find "$work/corpus" -type f | wc -l)
echo "  libFuzzer: $runs runs, corpus of $corpus inputs"
total=$((total + runs))
elapsed=$((SECONDS - start))

if [ "${#findings[@]}" -gt 0 ]; then
  all=$(printf '; %s' "${findings[@]}")
  failed "findings: ${all#; } ($total cases, ${elapsed}s)"
fi
reached=$(printf '%s, ' "${summary[@]}")
ok "driver cases reached: ${reached%, } (floors $min_cases plain, $asan_min_cases ASan); $runs libFuzzer runs; $total cases in all, 0 mismatches; $caught of $nmutants planted faults caught; ${elapsed}s"

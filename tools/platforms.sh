#!/usr/bin/env bash
# Proves the R-free kernels (the chunk codes, the row codes, the pattern
# counter and the missing-value kernel) on the platforms R users run that
# this machine is not, with the seeded kernel driver
# (tools/fuzz/kernel_driver.cpp, every case it has) built for each:
#
#   arm64     aarch64-linux-gnu-g++, run under qemu-aarch64: no SSE2, so the
#             portable chunk-of-one loop with the fast read runs
#   s390x     s390x-linux-gnu-g++, run under qemu-s390x: big-endian, so
#             chunks are read one element at a time, never as pairs
#   Windows   x86_64-w64-mingw32-g++-posix -static (MinGW-w64's GCC with
#             POSIX threads, which std::thread needs), run under wine64 in a
#             temporary prefix: LLP64, `long` of 32 bits
#   no-SSE2   g++ -mno-sse2, run natively: x86-64's portable paths
#
# each at -O2 with the debug build's warning flags (tools/lib.sh's
# debug_warnings); a warning from the kernels' sources fails the run. On
# each platform:
#
#   1. every fault planted in the driver (its FUZZ_MUTANT branches) must be
#      caught in PLATFORMS_FAULT_CASES random cases (the sweep, half a minute
#      alone under an emulator, is left out: each fault is caught within
#      1,400 random cases at seed 1);
#   2. the seeded driver runs by the clock and must reach its floor of
#      random cases past the sweep (the sweep, 21,134 cases, always runs
#      whole first: a floor of all cases would be met by the sweep alone
#      under an emulator).
#
# Then the faults of tools/fuzz/faults/*.patch, each applied to a copy of the
# kernels' sources, must be caught on the platform whose own path they are in
# and not caught on x86-64 with SSE2 (the sweep and random cases, natively),
# which shows the path is that platform's alone: ones-unseen on arm64,
# big-endian-pairs on s390x.
#
# Sizes. A run of this script on two cores (taskset -c 2,3,
# PLATFORMS_JOBS=2, the tools installed) took 325 s: 160 s for the 60 builds,
# 72 s for the planted faults (arm64 26, s390x 36, Windows 5, no-SSE2 5),
# 13 s for the patched faults, and the timed runs, which reached 39,154
# random cases past the sweep on arm64 and 22,450 on s390x in 30 s, 111,026
# on Windows and 97,714 without SSE2 in 10 s (the sweep takes 4.5 s natively,
# 26 s under qemu-aarch64 and 35 s under qemu-s390x on one core). The floors
# are a quarter of those:
#   PLATFORMS_ARM64_SECONDS,   PLATFORMS_ARM64_MIN_CASES     (30, 9500)
#   PLATFORMS_S390X_SECONDS,   PLATFORMS_S390X_MIN_CASES     (30, 5500)
#   PLATFORMS_WINDOWS_SECONDS, PLATFORMS_WINDOWS_MIN_CASES   (10, 27000)
#   PLATFORMS_NOSSE2_SECONDS,  PLATFORMS_NOSSE2_MIN_CASES    (10, 24000)
#   PLATFORMS_FAULT_CASES   random cases per planted fault   (default 5000)
#   PLATFORMS_NATIVE_CASES  cases of a patched fault's run on x86-64 with
#                           SSE2, the sweep's included       (default 50000)
#   PLATFORMS_CASES         at most this many cases per timed run (no cap)
#   PLATFORMS_JOBS          parallel builds and driver threads (nproc)
#   PLATFORMS_SEED          the drivers' seed                (default 1)
# With the Debian installs (about 45 s: the cross compilers 10 and 9 s,
# qemu-user 5, MinGW-w64 13, wine64 8) the whole is about 370 s on two
# cores; .ci/run gives it 420.
# A sweep that has not finished by a run's time still runs whole.
#
# Installs the cross compilers, qemu-user, MinGW-w64 and wine64 (Debian)
# when they are missing, through tools/apt.sh, and says how long that took.
# Prints one verdict line naming each platform with its cases; exits 1 on any
# finding.
tool=platforms
. "$(dirname "$0")/lib.sh"
. tools/fuzz/driver.sh

fault_cases=${PLATFORMS_FAULT_CASES:-5000}
native_cases=${PLATFORMS_NATIVE_CASES:-50000}
cap=${PLATFORMS_CASES:-}
jobs=${PLATFORMS_JOBS:-$(nproc)}
seed=${PLATFORMS_SEED:-1}

start=$SECONDS
work=$(mktemp -d)
wineserver=
cleanup() {
  # wine leaves its server running for a while after the last program.
  if [ -n "$wineserver" ]; then
    WINEPREFIX=$work/wine "$wineserver" -k 2>/dev/null || true
    WINEPREFIX=$work/wine "$wineserver" -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The tools: each command with the Debian package that brings it.
need=()
for pair in aarch64-linux-gnu-g++:g++-aarch64-linux-gnu s390x-linux-gnu-g++:g++-s390x-linux-gnu \
  qemu-aarch64:qemu-user qemu-s390x:qemu-user x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64 \
  g++:g++ patch:patch; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || need+=("${pair#*:}")
done
find_wine() {
  local w
  for w in wine64 /usr/lib/wine/wine64; do
    if command -v "$w" >/dev/null 2>&1; then
      command -v "$w"
      return 0
    fi
  done
  return 1
}
wine=$(find_wine || true)
[ -n "$wine" ] || need+=(wine64)
install_secs=0
if [ "${#need[@]}" -gt 0 ]; then
  mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
  apt_need "$tool" "${need[@]}" || exit 1
  install_secs=$((SECONDS - start))
  echo "$tool: installed ${need[*]} in $install_secs s"
  wine=$(find_wine || true)
  [ -n "$wine" ] || failed "wine64 installed but not found"
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)

# The platforms, in the order they run and are named.
platforms=(arm64 s390x windows no-sse2)
declare -A label cxx extra runner seconds floor
label=([arm64]=arm64 [s390x]=s390x [windows]="Windows x86-64" [no-sse2]="x86-64 without SSE2")
cxx=([arm64]=aarch64-linux-gnu-g++ [s390x]=s390x-linux-gnu-g++ [windows]=x86_64-w64-mingw32-g++-posix [no-sse2]=g++)
extra=([arm64]="" [s390x]="" [windows]=-static [no-sse2]=-mno-sse2)
runner=([arm64]="qemu-aarch64 -L /usr/aarch64-linux-gnu" [s390x]="qemu-s390x -L /usr/s390x-linux-gnu"
  [windows]="$wine" [no-sse2]="")
seconds=([arm64]=${PLATFORMS_ARM64_SECONDS:-30} [s390x]=${PLATFORMS_S390X_SECONDS:-30}
  [windows]=${PLATFORMS_WINDOWS_SECONDS:-10} [no-sse2]=${PLATFORMS_NOSSE2_SECONDS:-10})
floor=([arm64]=${PLATFORMS_ARM64_MIN_CASES:-9500} [s390x]=${PLATFORMS_S390X_MIN_CASES:-5500}
  [windows]=${PLATFORMS_WINDOWS_MIN_CASES:-27000} [no-sse2]=${PLATFORMS_NOSSE2_MIN_CASES:-24000})
floor_past_sweep=true
# A binary's file name: the platform's, and a Windows one's ends in .exe.
exe() { # name
  case $1 in
    windows*) echo "$1.exe" ;;
    *) echo "$1" ;;
  esac
}

# The faults patched into a copy of the kernels, each with the platform that
# must catch it.
patch_faults=("ones-unseen arm64" "big-endian-pairs s390x")

read -r -a warnings <<<"$debug_warnings"
flags=(-O2 -std=c++17 -pthread "${warnings[@]}")
# The driver's include paths with the kernels' directory replaced by DIR.
includes_with() { # dir
  local inc
  for inc in "${driver_includes[@]}"; do
    if [ "$inc" = "-I$driver_kernels" ]; then echo "-I$1"; else echo "$inc"; fi
  done
}

# wine makes its prefix (a dozen seconds) beside the builds.
export WINEDEBUG=-all WINEPREFIX=$work/wine
("$wine" wineboot --init >"$work/wineboot.build" 2>&1 || echo wineboot >>"$work/build-failed") &

builds=0
for p in "${platforms[@]}"; do
  # shellcheck disable=SC2086 # extra is one flag or none
  build "$(exe "$p")" "${cxx[$p]}" ${extra[$p]} "${flags[@]}" "${driver_includes[@]}" "$driver"
  for m in $driver_faults; do
    # shellcheck disable=SC2086
    build "$(exe "$p-fault-$m")" "${cxx[$p]}" ${extra[$p]} "${flags[@]}" "${driver_includes[@]}" \
      -DFUZZ_MUTANT="$m" "$driver"
  done
  builds=$((builds + 1 + $(wc -w <<<"$driver_faults")))
done
for pf in "${patch_faults[@]}"; do
  read -r name p <<<"$pf"
  copy=$work/patched-$name
  mkdir -p "$copy"
  cp -R "$driver_kernels/." "$copy/"
  patch -s -p1 -d "$copy" <"tools/fuzz/faults/$name.patch" >"$work/$name.patch.log" 2>&1 ||
    failed "tools/fuzz/faults/$name.patch does not apply to $driver_kernels/: $(cat "$work/$name.patch.log")"
  mapfile -t inc < <(includes_with "$copy")
  # shellcheck disable=SC2086
  build "$(exe "$p-$name")" "${cxx[$p]}" ${extra[$p]} "${flags[@]}" "${inc[@]}" "$driver"
  build "x86-64-$name" g++ "${flags[@]}" "${inc[@]}" "$driver"
  builds=$((builds + 2))
done
build_wait
echo "$tool: $builds builds ($((SECONDS - start)) s)"

findings=()
total=0
summary=()

# A warning located in the kernels' sources, in a platform's own build.
for p in "${platforms[@]}"; do
  log=$work/$(exe "$p").build
  all=$(grep -E '^[^ :]+:[0-9]+(:[0-9]+)?: warning: ' "$log" || true)
  own=$(grep -E "^(\./)?$driver_kernels/[^/:]+:" <<<"$all" || true)
  if [ -n "$all" ]; then
    echo "$tool: warnings in the ${label[$p]} build:"
    cat "$log"
  fi
  if [ -n "$own" ]; then
    findings+=("${label[$p]}: $(grep -c . <<<"$own") warnings from $driver_kernels/")
  fi
done

# The command that runs binary $2 on platform $1.
on() { # platform binary
  # shellcheck disable=SC2086 # the runner is a command and its options
  echo ${runner[$1]} "$work/$2"
}

nfaults=$(wc -w <<<"$driver_faults")
echo "$tool: planted faults ($nfaults on each platform, each until its first mismatch within $fault_cases random cases, seed $seed)"
for p in "${platforms[@]}"; do
  caught=0
  for m in $driver_faults; do
    read -r -a cmd <<<"$(on "$p" "$(exe "$p-fault-$m")")"
    if fault_caught "$work/$p-fault-$m.log" "${cmd[@]}" --random-only 1 --first-mismatch 1 --cases "$fault_cases" \
      --seed "$seed" --jobs "$jobs"; then
      caught=$((caught + 1))
    else
      echo "  ${label[$p]}: planted fault $m NOT caught"
      findings+=("${label[$p]}: planted fault $m not caught")
    fi
  done
  echo "  ${label[$p]}: $caught of $nfaults caught ($((SECONDS - start)) s)"
done

echo "$tool: faults in the platforms' own paths"
patched=()
for pf in "${patch_faults[@]}"; do
  read -r name p <<<"$pf"
  read -r -a cmd <<<"$(on "$p" "$(exe "$p-$name")")"
  if fault_caught "$work/$p-$name.log" "${cmd[@]}" --random-only 1 --first-mismatch 1 --cases "$fault_cases" --seed "$seed" \
    --jobs "$jobs"; then
    echo "  $name: caught on ${label[$p]}"
  else
    echo "  $name: NOT caught on ${label[$p]}"
    findings+=("$name not caught on ${label[$p]}")
  fi
  if "$work/x86-64-$name" --cases "$native_cases" --seed "$seed" --jobs "$jobs" \
    >"$work/x86-64-$name.log" 2>&1; then
    echo "  $name: not caught on x86-64 with SSE2 ($(driver_cases "$(tail -n 1 "$work/x86-64-$name.log")") cases)"
    patched+=("$name on ${label[$p]} only")
  else
    head -n 3 "$work/x86-64-$name.log"
    echo "  $name: caught on x86-64 with SSE2 too, so its path is not ${label[$p]}'s own"
    findings+=("$name caught on x86-64 with SSE2")
  fi
done

echo "$tool: seeded driver by the clock (seed $seed, $jobs jobs; $((SECONDS - start)) s)"
for p in "${platforms[@]}"; do
  read -r -a cmd <<<"$(on "$p" "$(exe "$p")")"
  run_driver "$p" "${seconds[$p]}" "${floor[$p]}" "${cmd[@]}"
done
elapsed=$((SECONDS - start))

if [ "${#findings[@]}" -gt 0 ]; then
  all=$(printf '; %s' "${findings[@]}")
  failed "findings: ${all#; } (${elapsed}s)"
fi
named=()
for i in "${!platforms[@]}"; do
  p=${platforms[$i]}
  named+=("${label[$p]} ${summary[$i]#* } cases in ${seconds[$p]}s")
done
reached=$(printf '%s, ' "${named[@]}")
faults=$(printf '%s, ' "${patched[@]}")
ok "${reached%, } (floors past the sweep ${floor[arm64]}, ${floor[s390x]}, ${floor[windows]}, ${floor[no-sse2]}); 0 mismatches; $nfaults planted faults caught on each (each within $fault_cases cases); caught: ${faults%, }; installs ${install_secs}s; ${elapsed}s"

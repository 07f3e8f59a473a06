#!/usr/bin/env bash
# Static checks of src/: clang-tidy with the checked-in .clang-tidy
# (bugprone, cert, performance, portability and the clang static analyzer),
# cppcheck, clang-format against the checked-in .clang-format, and Debian's
# clang++-14 with -Wall -Wextra -pedantic (a second compiler's warnings, in
# the C++ standard R compiles with). Then shellcheck (severity warning) over
# the scripts (tools/, bench/, .ci/), and lintr with the checked-in .lintr
# over the R code (R/, tests/, tools/, bench/); lintr checks R/'s use of
# objects against the package's namespace, so the package is built first.
# Any finding fails the run.
#
# R's and Rcpp's headers are passed as system headers (-isystem), so their
# own warnings are not reported; only src/ is ours to fix. cppcheck reads
# src/ alone, with tools/cppcheck-rcpp.cfg telling it what Rcpp's macros
# expand to: parsing Rcpp's headers takes it minutes and breaks its parser. Findings that are
# the package's interface (the .Call names, handles passed by value) are
# suppressed in place in the source, each with its reason.
tool=lint
. "$(dirname "$0")/lib.sh"

setup Rcpp lintr

need=()
command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)
command -v cppcheck >/dev/null 2>&1 || need+=(cppcheck)
command -v clang++-14 >/dev/null 2>&1 || need+=(clang-14)
command -v shellcheck >/dev/null 2>&1 || need+=(shellcheck)
apt_need lint ${need[@]+"${need[@]}"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

r_include=$(rscript -e 'cat(R.home("include"))')
rcpp_include=$(rscript -e 'cat(system.file("include", package = "Rcpp"))')
# The flags R compiles the package with, as far as they matter to parsing:
# its C++ standard and its include directories.
std=$(R CMD config CXX | grep -oE -- '-std=[^ ]+' || echo -std=gnu++14)
flags=("$std" -isystem "$r_include" -isystem "$rcpp_include" -I"$root/src" -DNDEBUG)

sources=("${cpp_sources[@]}")
headers=("${cpp_headers[@]}")

# clang-tidy: one process per translation unit, in parallel (each parses all
# of Rcpp, which is what takes the time).
echo "$tool: clang-tidy (${#sources[@]} files)"
jobs=$(nproc 2>/dev/null || echo 2)
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} sh -c 'f=$1; shift; clang-tidy --quiet "$f" -- "$@" >"$0/$(basename "$f").tidy" 2>&1; echo $? >"$0/$(basename "$f").rc"' \
    "$work" {} "${flags[@]}" || true
tidy_findings=0
for f in "${sources[@]}"; do
  b=$(basename "$f")
  n=$(grep -cE '(warning|error):' "$work/$b.tidy" || true)
  rc=$(cat "$work/$b.rc" 2>/dev/null || echo 1)
  if [ "$n" -ne 0 ] || [ "$rc" -ne 0 ]; then
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$work/$b.tidy" >&2 || true
    [ "$n" -ne 0 ] || n=1
    tidy_findings=$((tidy_findings + n))
  fi
done

# clang++-14: every translation unit parsed and checked once, in parallel; any
# warning is a finding.
clang_warnings=(-Wall -Wextra -pedantic)
echo "$tool: clang++-14 ${clang_warnings[*]} (${#sources[@]} files)"
printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -I{} sh -c 'f=$1; shift; clang++-14 -fsyntax-only "$@" "$f" >"$0/$(basename "$f").clang" 2>&1; echo $? >"$0/$(basename "$f").clang-rc"' \
    "$work" {} "${clang_warnings[@]}" "${flags[@]}" || true
clang_findings=0
for f in "${sources[@]}"; do
  b=$(basename "$f")
  n=$(grep -cE '(warning|error):' "$work/$b.clang" || true)
  rc=$(cat "$work/$b.clang-rc" 2>/dev/null || echo 1)
  if [ "$n" -ne 0 ] || [ "$rc" -ne 0 ]; then
    cat "$work/$b.clang" >&2
    [ "$n" -ne 0 ] || n=1
    clang_findings=$((clang_findings + n))
  fi
done

# cppcheck reads src/ alone, told how Rcpp's entry macros expand.
echo "$tool: cppcheck"
cppcheck_findings=0
cppcheck --quiet --enable=warning,style,performance,portability \
  --std=c++14 --language=c++ --inline-suppr \
  --suppress=missingIncludeSystem --library="$root/tools/cppcheck-rcpp.cfg" \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
  -I src src/ >"$work/cppcheck.out" 2>&1 || true
if grep -qE '^[^ ]+:[0-9]+:[0-9]+: ' "$work/cppcheck.out"; then
  cat "$work/cppcheck.out" >&2
  cppcheck_findings=$(grep -cE '^[^ ]+:[0-9]+:[0-9]+: ' "$work/cppcheck.out")
fi

echo "$tool: clang-format"
format_findings=0
if ! clang-format --dry-run --Werror "${sources[@]}" "${headers[@]}" >"$work/format.out" 2>&1; then
  cat "$work/format.out" >&2
  echo "$tool: make format rewrites the files as clang-format wants them" >&2
  format_findings=$(grep -c 'error:' "$work/format.out" || echo 1)
  [ "$format_findings" -ne 0 ] || format_findings=1
fi

# With -x, what each script sources is read too (from the script's own
# directory), so lib.sh's variables count as set.
scripts=()
while IFS= read -r f; do scripts+=("$f"); done < <(find tools bench .ci -name '*.sh' | LC_ALL=C sort)
scripts+=(.ci/run)
echo "$tool: shellcheck (${#scripts[@]} scripts)"
shell_findings=0
if ! shellcheck -x -P SCRIPTDIR --severity=warning -f gcc "${scripts[@]}" >"$work/shellcheck.out" 2>&1; then
  cat "$work/shellcheck.out" >&2
  shell_findings=$(grep -cE '^[^ ]+:[0-9]+:[0-9]+: ' "$work/shellcheck.out" || true)
  [ "$shell_findings" -ne 0 ] || shell_findings=1
fi

r_files=()
while IFS= read -r f; do r_files+=("$f"); done < <(find R tests tools bench -name '*.R' | LC_ALL=C sort)
echo "$tool: lintr (${#r_files[@]} files)"
use_build plain
r_findings=0
rscript -e '
  args <- commandArgs(TRUE)
  n <- 0L
  for (f in args[-1]) {
    found <- lintr::lint(f)
    if (length(found)) print(found)
    n <- n + length(found)
  }
  writeLines(as.character(n), args[[1]])
' "$work/lintr.count" "${r_files[@]}" >"$work/lintr.out" 2>&1 </dev/null || true
r_findings=$(cat "$work/lintr.count" 2>/dev/null || echo 1)
if [ "$r_findings" -ne 0 ]; then
  cat "$work/lintr.out" >&2
  [ -s "$work/lintr.count" ] || echo "$tool: lintr did not run to the end" >&2
fi

total=$((tidy_findings + clang_findings + cppcheck_findings + format_findings + shell_findings + r_findings))
files=$((${#sources[@]} + ${#headers[@]}))
if [ "$total" -ne 0 ]; then
  failed "clang-tidy $tidy_findings, clang++-14 $clang_findings, cppcheck $cppcheck_findings, clang-format $format_findings findings in $files files in src/; shellcheck $shell_findings in ${#scripts[@]} scripts; lintr $r_findings in ${#r_files[@]} R files"
fi
ok "0 findings from clang-tidy, clang++-14, cppcheck and clang-format over $files files in src/, shellcheck over ${#scripts[@]} scripts, lintr over ${#r_files[@]} R files"

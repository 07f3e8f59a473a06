#!/usr/bin/env bash
# Static checks; any finding fails the run.
#
#   bash tools/lint.sh          every check below
#   bash tools/lint.sh --fix    formats the C++ sources in place with
#                               clang-format (`make format`), nothing else
#
# Over src/: clang-tidy with the checked-in .clang-tidy (bugprone, cert,
# performance, portability and the clang static analyzer); Debian's clang++-14
# with -Wall -Wextra -pedantic (a second compiler's warnings, in the C++
# standard R compiles with); cppcheck; clang-format against the checked-in
# .clang-format; and the layering of the includes, each `#include` against
# the layers src/README.md lists (below). Over the scripts (tools/, bench/,
# .ci/): the warnings of shellcheck and the pipes' readers (below). Over the
# R code (R/, tests/, tools/, bench/): lintr with the checked-in .lintr,
# which checks R/'s use of objects against the package's namespace, so the
# package is built first.
#
# The tools run as jobs in one pool as wide as `nproc` (so `taskset` sizes
# it): one job per translation unit for clang-tidy and clang++-14, which each
# read all of Rcpp, and one over all files for cppcheck (it checks across
# files), clang-format and shellcheck. The longest jobs go first; the package
# build (its make as wide as the pool) and lintr run beside the pool, so two
# cores are kept busy throughout.
#
# R's and Rcpp's headers are passed as system headers (-isystem), so their
# own warnings are not reported; only src/ is ours to fix. The C++ tools read
# Rcpp without its modules (RCPP_NO_MODULES, what Rcpp's own <Rcpp/Light>
# sets): the package uses none, the code compiled from every source file is
# the same either way, and clang-tidy's matchers then take half the time
# over Rcpp's declarations. A source that starts to use modules fails here to
# compile, and the define goes. cppcheck reads src/ alone, with
# tools/cppcheck-rcpp.cfg telling it what Rcpp's macros expand to: parsing
# Rcpp's headers takes it minutes and breaks its parser. Findings that are the
# package's interface (the .Call names, handles passed by value) are
# suppressed in place in the source, each with its reason.
#
# The layering: src/README.md names the layers in a numbered list, lowest
# first. A file of src/kernels/ is a kernel; any other file of src/ names its
# layer in a line `// layer: NAME`, and appears in the README. A quoted
# include must be a file of a layer no higher than the including file's; a
# kernel includes only kernels (by their bare names, as the fuzz drivers see
# them) and the C++ standard library (headers without ".h", and the
# compiler's <*intrin.h>), so neither R's headers nor Rcpp. Each include that
# breaks a rule is named with its file and line.
#
# The pipes' readers: every script here runs under `set -o pipefail`, so a
# reader that stops before its input ends (head, grep -q/-m/-l, awk's exit)
# can kill the writer with SIGPIPE and fail the pipe, at random, when its
# answer was yes. Each such pipe is named with its file and line: read the
# whole input instead (`grep -c`, `sed -n 1p`, awk without exit) or give the
# reader a file or a variable.
tool=lint
. "$(dirname "$0")/lib.sh"

fix=
case ${1:-} in
  "") ;;
  --fix) fix=1 ;;
  *) failed "unknown argument '$1' (usage: bash tools/lint.sh [--fix])" ;;
esac

need=()
command -v clang-format >/dev/null 2>&1 || need+=(clang-format)
if [ -z "$fix" ]; then
  command -v clang-tidy >/dev/null 2>&1 || need+=(clang-tidy)
  command -v cppcheck >/dev/null 2>&1 || need+=(cppcheck)
  command -v clang++-14 >/dev/null 2>&1 || need+=(clang-14)
  command -v shellcheck >/dev/null 2>&1 || need+=(shellcheck)
fi
apt_need "$tool" ${need[@]+"${need[@]}"}

work=$(mktemp -d)
r_pid=
trap '[ -z "$r_pid" ] || kill "$r_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/jobs"

cpp_files=("${cpp_sources[@]}" "${cpp_headers[@]}")

jobs=$(nproc 2>/dev/null || echo 2)

# The one way a tool runs: `run_tool NAME each|all FILE... -- COMMAND...`
# queues COMMAND as jobs, `{}` in it standing for one of the files (each: a
# job per file) or for all of them (all: one job). run_jobs runs the queue in
# order in one pool. findings NAME then shows what the tool said where one of
# its jobs found something or failed, and sets `found` to the number of
# distinct findings: a header's finding counts once, however many files
# include the header, and a job that fails without a finding counts one.
queued=0
run_tool() {
  local name=$1 how=$2 f
  shift 2
  local files=()
  while [ "$1" != -- ]; do
    files+=("$1")
    shift
  done
  shift
  if [ "$how" = all ]; then
    queue_job "$name" "${#files[@]}" "${files[@]}" "$@"
  else
    for f in "${files[@]}"; do queue_job "$name" 1 "$f" "$@"; done
  fi
}
queue_job() { # name count file... command...
  local name=$1 count=$2 a
  shift 2
  local files=("${@:1:count}")
  shift "$count"
  queued=$((queued + 1))
  for a in "$@"; do
    if [ "$a" = "{}" ]; then printf '%q ' "${files[@]}"; else printf '%q ' "$a"; fi
  done >"$work/jobs/$(printf %03d "$queued")-$name.sh"
}
run_jobs() {
  printf '%s\0' "$work"/jobs/*.sh |
    xargs -0 -n 1 -P "$jobs" sh -c 'bash "$1" >"${1%.sh}.out" 2>&1; echo $? >"${1%.sh}.rc"' sh
}
finding='^[^ ]+:[0-9]+:[0-9]+: (warning|error|style|performance|portability|information): '
findings() { # name
  local out rc n failures=0
  for out in "$work"/jobs/*-"$1".out; do
    rc=$(cat "${out%.out}.rc" 2>/dev/null || echo 1)
    n=$(grep -cE "$finding" "$out" || true)
    if [ "$rc" -ne 0 ] || [ "$n" -ne 0 ]; then
      grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$out" >&2 || true
      [ "$n" -ne 0 ] || failures=$((failures + 1))
    fi
  done
  n=$({ grep -hE "$finding" "$work"/jobs/*-"$1".out || true; } | LC_ALL=C sort -u | wc -l)
  found=$((n + failures))
}

if [ -n "$fix" ]; then
  run_tool clang-format all "${cpp_files[@]}" -- clang-format -i {}
  run_jobs
  findings clang-format
  [ "$found" -eq 0 ] || failed "clang-format -i failed over src/"
  ok "clang-format -i over ${#cpp_files[@]} files in src/"
  exit 0
fi

setup Rcpp lintr

# The flags R compiles the package with, as far as they matter to parsing:
# its C++ standard and its include directories (R's and Rcpp's).
{
  read -r r_include
  read -r rcpp_include
} < <(rscript -e 'cat(R.home("include"), system.file("include", package = "Rcpp"), sep = "\n")')
std=$(R CMD config CXX | grep -oE -- '-std=[^ ]+' || echo -std=gnu++14)
flags=("$std" -isystem "$r_include" -isystem "$rcpp_include" -I"$root/src" -DNDEBUG -DRCPP_NO_MODULES)
clang_warnings=(-Wall -Wextra -pedantic)

scripts=()
while IFS= read -r f; do scripts+=("$f"); done < <(find tools bench .ci -name '*.sh' | LC_ALL=C sort)
scripts+=(.ci/run)
r_files=()
while IFS= read -r f; do r_files+=("$f"); done < <(find R tests tools bench -name '*.R' | LC_ALL=C sort)

# The package build and lintr, beside the pool. The build is the longest
# chain of work here, so its make is as wide as the pool (unless MAKEFLAGS
# says otherwise); lintr is one R process.
(
  MAKEFLAGS=${MAKEFLAGS:--j$jobs} use_build plain
  rscript -e '
    args <- commandArgs(TRUE)
    n <- 0L
    for (f in args[-1]) {
      found <- lintr::lint(f)
      if (length(found)) print(found)
      n <- n + length(found)
    }
    writeLines(as.character(n), args[[1]])
  ' "$work/lintr.count" "${r_files[@]}" </dev/null
) >"$work/lintr.out" 2>&1 &
r_pid=$!

# Longest first: clang-tidy takes ten times what clang++-14 does.
run_tool clang-tidy each "${cpp_sources[@]}" -- clang-tidy --quiet {} -- "${flags[@]}"
run_tool clang++-14 each "${cpp_sources[@]}" -- clang++-14 -fsyntax-only "${clang_warnings[@]}" "${flags[@]}" {}
# With -x, what each script sources is read too (from the script's own
# directory), so lib.sh's variables count as set.
run_tool shellcheck all "${scripts[@]}" -- shellcheck -x -P SCRIPTDIR --severity=warning -f gcc {}
run_tool cppcheck all src/ -- cppcheck --quiet --enable=warning,style,performance,portability \
  --std=c++14 --language=c++ --inline-suppr \
  --suppress=missingIncludeSystem --library="$root/tools/cppcheck-rcpp.cfg" \
  --template='{file}:{line}:{column}: {severity}: {message} [{id}]' -I src {}
run_tool clang-format all "${cpp_files[@]}" -- clang-format --dry-run --Werror {}
echo "$tool: clang-tidy and clang++-14 ${clang_warnings[*]} (${#cpp_sources[@]} files each), cppcheck, clang-format (${#cpp_files[@]} files), shellcheck (${#scripts[@]} scripts): $queued jobs on $jobs cores"
echo "$tool: lintr (${#r_files[@]} files) beside them, once the package is built"

# The layering (see the header).
layering=0
misplaced() {
  echo "$*" >&2
  layering=$((layering + 1))
}
check_layering() {
  local path dir line n name target own mine rank
  local re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
  local -a layers
  local -A rank_of=()
  mapfile -t layers < <(sed -n 's/^[0-9][0-9]*\. `\([a-z]*\)`.*/\1/p' src/README.md)
  for n in "${!layers[@]}"; do rank_of[${layers[n]}]=$n; done
  [ "${layers[0]-}" = kernels ] || misplaced "src/README.md: no numbered list of layers starting with \`kernels\`"
  layer_of() { # path: sets `own` to its layer, empty when it names none known
    own=kernels
    [[ $1 == src/kernels/* ]] && return
    own=$(sed -n 's|^// layer: \([a-z]*\)$|\1|p' "$1")
    [ -n "$own" ] && [ -n "${rank_of[$own]+set}" ] || own=""
  }
  for path in "${cpp_files[@]}"; do
    layer_of "$path"
    if [ -z "$own" ]; then
      misplaced "$path:1: no line \`// layer: NAME\` naming one of src/README.md's layers (${layers[*]})"
      continue
    fi
    grep -qF "\`${path#src/}\`" src/README.md || misplaced "$path: not in src/README.md's list of files"
    mine=$own rank=${rank_of[$own]} dir=$(dirname "$path") n=0
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      [[ $line =~ $re ]] || continue
      name=${BASH_REMATCH[2]}
      if [ "${BASH_REMATCH[1]}" = "<" ]; then
        [ "$mine" != kernels ] || [[ $name =~ ^[a-z_]+$ || $name =~ ^[a-z0-9]*intrin\.h$ ]] ||
          misplaced "$path:$n: #include <$name>: a kernel includes only the C++ standard library and other kernels"
        continue
      fi
      target=$(realpath -m --relative-to=. "$dir/$name")
      if [ ! -f "$target" ]; then
        misplaced "$path:$n: #include \"$name\": not a file beside $path"
        continue
      fi
      layer_of "$target"
      if [ -z "$own" ]; then
        misplaced "$path:$n: #include \"$name\": $target names no layer"
      elif [ "${rank_of[$own]}" -gt "$rank" ]; then
        misplaced "$path:$n: #include \"$name\": $target is of the higher layer $own"
      fi
    done <"$path"
  done
}
check_layering

# The pipes' readers (see the header): the reader on the line after a line
# that ends in a pipe counts as piped into.
pipes=$(awk '
  FNR == 1 { piped = 0 }
  {
    line = $0
    sub(/^[ \t]*#.*$/, "", line)
    sub(/[ \t]#.*$/, "", line)
    text = (piped ? "| " : "") line
    if (text ~ /(^|[^|])\|[ \t]*head([ \t]|$)/ ||
        text ~ /(^|[^|])\|[ \t]*grep([ \t]+-[^ \t]*)*[ \t]+(-[A-Za-z0-9]*[qlLm][A-Za-z0-9]*|--quiet|--silent|--max-count|--files-with[a-z-]*)([ \t=]|$)/ ||
        text ~ /(^|[^|])\|[ \t]*awk[ \t].*[^A-Za-z_]exit([^A-Za-z_]|$)/) {
      sub(/^[ \t]+/, "", line)
      print FILENAME ":" FNR ": a reader that can stop before its input ends, under pipefail: " line
    }
    piped = line ~ /(^|[^|])\|[ \t]*\\?$/
  }
' "${scripts[@]}")
pipe_findings=0
if [ -n "$pipes" ]; then
  echo "$pipes" >&2
  pipe_findings=$(wc -l <<<"$pipes")
fi

run_jobs
findings clang-tidy
tidy_findings=$found
findings clang++-14
clang_findings=$found
findings cppcheck
cppcheck_findings=$found
findings clang-format
format_findings=$found
[ "$format_findings" -eq 0 ] || echo "$tool: bash tools/lint.sh --fix (make format) rewrites the files as clang-format wants them" >&2
findings shellcheck
shell_findings=$found

wait "$r_pid" || true
r_pid=
r_findings=$(cat "$work/lintr.count" 2>/dev/null || echo 1)
if [ "$r_findings" -ne 0 ]; then
  cat "$work/lintr.out" >&2
  [ -s "$work/lintr.count" ] || echo "$tool: lintr did not run to the end" >&2
fi

total=$((tidy_findings + clang_findings + cppcheck_findings + format_findings + layering + shell_findings + pipe_findings + r_findings))
n_files=${#cpp_files[@]}
if [ "$total" -ne 0 ]; then
  failed "clang-tidy $tidy_findings, clang++-14 $clang_findings, cppcheck $cppcheck_findings, clang-format $format_findings, layering $layering findings in $n_files files in src/; shellcheck $shell_findings, pipes' readers $pipe_findings in ${#scripts[@]} scripts; lintr $r_findings in ${#r_files[@]} R files"
fi
ok "0 findings from clang-tidy, clang++-14, cppcheck, clang-format and the layering over $n_files files in src/, shellcheck and the pipes' readers over ${#scripts[@]} scripts, lintr over ${#r_files[@]} R files"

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
# src/README.md's table (below). Over the scripts (tools/, bench/, .ci/): the
# warnings of shellcheck and the pipes' readers (below). Over the R code
# (R/, tests/, tools/, bench/): lintr with the checked-in .lintr, which
# checks R/'s use of objects against the package's namespace, so the package
# is built first.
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
# The layering: every file of src/ has a row in src/README.md's table, whose
# rows run from the top layer down. A file may include only what its "May
# include" column names, and of src/'s files only those in rows below its
# own; the column names nothing the file does not include. The column holds
# backticked file names of src/ and the words `Rcpp` (<Rcpp.h>, and with it
# R's own headers), R's headers (those of R's include directory) and the C++
# standard library, which every file may include (with it the compiler's
# <*intrin.h>). Each include that breaks a rule is named with its file and
# line.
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

# The layering (see the header). trim sets `trimmed` to its argument without
# the spaces around it.
trim() {
  [[ $1 =~ ^[[:space:]]*(.*[^[:space:]])?[[:space:]]*$ ]]
  trimmed=${BASH_REMATCH[1]}
}
layering=0
misplaced() {
  echo "$*" >&2
  layering=$((layering + 1))
}
check_layering() {
  local readme=src/README.md line n=0 i file path name entry why kind rank=0 file_col="" may_col="" table=""
  local cells=() entries=()
  local -A row=() at=() allows=() uses=()
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [[ $line != '|'* ]]; then
      [ -z "$table" ] || break
      continue
    fi
    IFS='|' read -ra cells <<<"$line"
    if [ -z "$table" ]; then
      file_col="" may_col=""
      for i in "${!cells[@]}"; do
        trim "${cells[i]}"
        case ${trimmed,,} in
          file) file_col=$i ;;
          "may include") may_col=$i ;;
        esac
      done
      [ -z "$file_col" ] || [ -z "$may_col" ] || table=$n
      continue
    fi
    [[ ! $line =~ ^[|:[:space:]-]+$ ]] || continue
    trim "${cells[file_col]//\`/}"
    file=$trimmed
    if [ -n "${row[$file]+set}" ]; then
      misplaced "$readme:$n: $file has a second row (the first is line ${at[$file]})"
      continue
    fi
    rank=$((rank + 1))
    row[$file]=$rank at[$file]=$n allows[$file]=" "
    [ -f "src/$file" ] || misplaced "$readme:$n: $file is not a file of src/"
    entry=${cells[may_col]-}
    IFS=',' read -ra entries <<<"${entry// and /,}"
    for entry in "${entries[@]}"; do
      trim "${entry//\`/}"
      entry=${trimmed% only}
      case $entry in
        Rcpp) allows[$file]+="<Rcpp> " ;;
        "R's headers" | "R’s headers") allows[$file]+="<R> " ;;
        "the C++ standard library") ;;
        *)
          if [[ $entry =~ ^[A-Za-z0-9_.-]+\.h$ ]] && [ -f "src/$entry" ]; then
            allows[$file]+="$entry "
          else
            misplaced "$readme:$n: $file may include '$entry', which is neither a header of src/ nor Rcpp, R's headers or the C++ standard library"
          fi
          ;;
      esac
    done
  done <"$readme"
  if [ -z "$table" ]; then
    misplaced "$readme: no table with the columns File and May include"
    return
  fi

  local re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
  for path in "${cpp_files[@]}"; do
    file=${path#src/}
    if [ -z "${row[$file]+set}" ]; then
      misplaced "$path: not in $readme's table"
      continue
    fi
    n=0
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      [[ $line =~ $re ]] || continue
      name=${BASH_REMATCH[2]} why=
      if [ "${BASH_REMATCH[1]}" = '"' ]; then
        if [ ! -f "src/$name" ]; then
          why="not a file of src/"
        else
          uses[$file]+=" $name "
          [[ ${allows[$file]} == *" $name "* ]] || why="does not list it for $file"
          if [ -n "${row[$name]+set}" ] && [ "${row[$name]}" -le "${row[$file]}" ]; then
            why="${why:+$why and }lists it above $file (each file includes only files below it)"
          fi
          why=${why:+"$readme's table $why"}
        fi
        name=\"$name\"
      else
        kind=
        if [ -f "$rcpp_include/$name" ]; then
          kind="<Rcpp>"
          [[ ${allows[$file]} == *" <Rcpp> "* ]] || why="$readme's table does not list Rcpp for $file"
        elif [ -f "$r_include/$name" ]; then
          kind="<R>"
          [[ ${allows[$file]} == *" <R> "* || ${allows[$file]} == *" <Rcpp> "* ]] ||
            why="$readme's table lists neither R's headers nor Rcpp for $file"
        elif [[ ! $name =~ ^[a-z_]+$ && ! $name =~ ^[a-z0-9]*intrin\.h$ ]]; then
          why="neither R's, Rcpp's nor the C++ standard library's (whose headers have no .h: <cstdint>, not <stdint.h>)"
        fi
        uses[$file]+=" $kind "
        name="<$name>"
      fi
      [ -z "$why" ] || misplaced "$path:$n: #include $name: $why"
    done <"$path"
    for entry in ${allows[$file]}; do
      [[ ${uses[$file]-} != *" $entry "* ]] || continue
      case $entry in
        "<Rcpp>") entry=Rcpp ;;
        "<R>") entry="R's headers" ;;
      esac
      misplaced "$readme:${at[$file]}: lists $entry for $file, which $file does not include"
    done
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

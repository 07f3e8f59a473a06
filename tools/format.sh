#!/usr/bin/env bash
# Formats the C++ sources that tools/lint.sh checks, in place, with
# clang-format and the checked-in .clang-format.
tool=format
. "$(dirname "$0")/lib.sh"

command -v clang-format >/dev/null 2>&1 || apt_need "$tool" clang-format
files=("${cpp_sources[@]}" "${cpp_headers[@]}")
clang-format -i "${files[@]}"
ok "clang-format -i over ${#files[@]} files in src/"

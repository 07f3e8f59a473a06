#!/usr/bin/env bash
# Installs Debian packages that a development tool needs. As root it uses
# apt-get; any other user cannot install them, so it names what is missing
# and fails in the calling tool's name. apt-get waits for apt's locks and
# shows its own output when it fails (tools/apt.sh).
# Usage: bash tools/apt-install.sh TOOL PACKAGE...
set -euo pipefail

tool=$1
shift
. "$(dirname "$0")/apt.sh"
name_failed_commands
[ "$#" -gt 0 ] || exit 0
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "$tool: FAILED ($* not installed; install them or run this as root)" >&2
  exit 1
fi
echo "$tool: installing $*"
apt_install "installing $*" "$@" || {
  echo "$tool: FAILED (could not install $*)"
  exit 1
}

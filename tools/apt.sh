# shellcheck shell=bash
# The one way the scripts under tools/ run apt-get; sourced (by lib.sh and
# by current-r.sh), not run:
#
#   apt_need TOOL PKG...      the Debian packages PKG... that TOOL needs: as
#                             root, installs them (apt_install); anyone else
#                             cannot, so it names them and fails in TOOL's name
#   apt_get STEP ARGS...      run `apt-get ARGS...`, waiting for apt's locks
#   apt_update STEP           `apt-get update`, once for the whole run
#   apt_install STEP PKG...   apt_update, then install PKG... (no recommends)
#
# STEP says what the call is for ("installing clang-format"); a failure names
# it and shows apt-get's own output, and the function returns apt-get's status
# for the caller to act on. On success apt-get's output is not shown.
#
# A fresh machine often runs unattended upgrades at boot, and another apt-get
# may run at any time. apt-get waits for dpkg's locks by itself when given
# DPkg::Lock::Timeout, but not for the package lists' lock that `update`
# takes (it fails at once there), so any call that fails on a lock is run
# again after a pause until VELOTARPIN_APT_WAIT seconds (default 600) have
# gone by since the first try.
#
# Under pipefail a pipe fails when its writer is killed because its reader
# stopped early (`grep -q`, `head`, an awk that exits): here and in the other
# scripts a command's output is read whole into a variable first, then
# searched.

apt_wait=${VELOTARPIN_APT_WAIT:-600}

apt_get() { # step args...
  local step=$1
  shift
  local out start=$SECONDS status said=-1 holder a
  out=$(mktemp)
  # apt-get waits for dpkg's lock by itself, but in silence when its output
  # is not a terminal: say who holds it first (lslocks: util-linux).
  for a in "$@"; do
    case $a in install | remove | purge | upgrade | dist-upgrade | full-upgrade | autoremove) ;; *) continue ;; esac
    holder=$(lslocks -n -o PID,COMMAND,PATH 2>/dev/null || true)
    holder=$(awk '$NF ~ /^\/var\/lib\/dpkg\/lock(-frontend)?$/ { print "process " $1 " (" $2 ") holds " $NF; exit }' <<<"$holder")
    if [ -n "$holder" ]; then
      echo "${tool:-apt}: $step: waiting for dpkg's lock (at most $apt_wait s): $holder" >&2
      said=$SECONDS
    fi
    break
  done
  while :; do
    status=0
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$apt_wait" "$@" >"$out" 2>&1 || status=$?
    [ "$status" -ne 0 ] || break
    # apt's lock errors name the lock file: lock-frontend or lock under
    # /var/lib/dpkg, the lists' or the archives' directory (the paths are
    # the same in every language apt speaks).
    holder=$(grep -m 1 -E '^E: .*/lock(-frontend)?([^[:alnum:]_-]|$)' "$out" || true)
    if [ -z "$holder" ] || [ $((SECONDS - start)) -ge "$apt_wait" ]; then
      cat "$out" >&2
      echo "${tool:-apt}: $step: apt-get $* exited with status $status${holder:+ (gave up on the lock after $((SECONDS - start)) s)}" >&2
      rm -f "$out"
      return "$status"
    fi
    # Said once at first, then about once a minute.
    if [ "$said" -lt 0 ] || [ $((SECONDS - said)) -ge 60 ]; then
      echo "${tool:-apt}: $step: waiting for apt's lock ($((SECONDS - start)) s of at most $apt_wait s): ${holder#E: }" >&2
      said=$SECONDS
    fi
    sleep 5
  done
  if [ "$said" -ge 0 ]; then
    echo "${tool:-apt}: $step: got the lock after $((SECONDS - start)) s" >&2
  fi
  rm -f "$out"
}

apt_update() { # step
  [ -z "${VELOTARPIN_APT_UPDATED:-}" ] || return 0
  apt_get "$1" update -qq || return
  export VELOTARPIN_APT_UPDATED=1
}

apt_install() { # step pkg...
  local step=$1
  shift
  apt_update "$step (apt-get update)" || return
  apt_get "$step" install -y -qq --no-install-recommends "$@"
}

apt_need() { # tool pkg...
  local tool=$1
  shift
  [ "$#" -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "$tool: FAILED ($* not installed; install them or run this as root)" >&2
    return 1
  fi
  echo "$tool: installing $*"
  apt_install "installing $*" "$@" || {
    echo "$tool: FAILED (could not install $*)"
    return 1
  }
}

# For the set-up scripts: a command that fails and so ends the script (set -e)
# says which it was, at which line, with its status, in one verdict line, so
# that no set-up step fails in silence. Subshells and command substitutions
# leave the saying to the script itself, so it is said once.
name_failed_commands() {
  set -E
  apt_status=0
  trap 'apt_status=$?; [ "$BASH_SUBSHELL" -ne 0 ] || echo "${tool:-apt}: FAILED (line $LINENO of $(basename "$0"): $BASH_COMMAND exited with status $apt_status)"' ERR
}

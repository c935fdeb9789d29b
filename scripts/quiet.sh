#!/bin/sh
# Runs a build or test command and shows what matters: warnings, errors,
# failed tests and the summary. Progress ("[ 42%] Building ...", each test
# that passed) becomes one line redrawn in place on a terminal, and nothing
# otherwise; make's directory chatter goes.
# Usage: scripts/quiet.sh COMMAND [ARG...]   (exits with COMMAND's status)
set -u
tty=0
[ -t 1 ] && tty=1
status_file=$(mktemp)
trap 'rm -f "$status_file"' EXIT
{ "$@" 2>&1; echo $? >"$status_file"; } | awk -v tty="$tty" '
  function progress(text) {
    if (tty) { printf "\r\033[K%s", substr(text, 1, 100); shown = 1; fflush() }
  }
  /^\[ *[0-9]+%\] / { progress($0); next }
  /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .* Passed/ { progress($0); next }
  /^make(\[[0-9]+\])?: (Entering|Leaving) directory/ { next }
  /^Consolidate compiler generated dependencies/ { next }
  /^(Test project | +Start +[0-9]+: )/ { next }
  /^$/ && !shown_any { next }
  { if (shown) { printf "\r\033[K"; shown = 0 } print; shown_any = 1; fflush() }
  END { if (shown) printf "\r\033[K" }'
exit "$(cat "$status_file")"

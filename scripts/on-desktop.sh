#!/usr/bin/env bash
# Runs an integration test on a desktop of its own. Under ./test it takes the first free one of the
# sets of test services ./test started ($TARNO_DESKTOPS/N/env), waiting while all are taken; without
# them (the test list, a run by hand) the tests on one display take it one at a time. A desktop is
# held through a lock for as long as the test runs; the test is not handed the lock, so nothing it
# leaves running keeps the desktop from the next.
#
#   scripts/on-desktop.sh command [arguments...]
set -uo pipefail

if [ -z "${TARNO_DESKTOPS:-}" ]; then
  exec {lock}>"${TMPDIR:-/tmp}/tarno-desktop${DISPLAY:-none}.lock"
  flock "$lock"
  "$@" {lock}>&-
  exit
fi
while :; do
  for dir in "$TARNO_DESKTOPS"/*/; do
    exec {lock}>"${dir}lock"
    if flock -n "$lock"; then
      # shellcheck disable=SC1091
      . "${dir}env"
      "$@" {lock}>&-
      exit
    fi
    exec {lock}>&-
  done
  sleep 0.2
done

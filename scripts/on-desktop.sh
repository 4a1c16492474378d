#!/usr/bin/env bash
# Runs an integration test on a desktop of its own. Under ./test, CTest hands each such test one of
# the test services it started (CTEST_RESOURCE_GROUP_0_DESKTOP is "id:N,slots:1"; their environments
# are $TARNO_DESKTOPS/N/env); without that (the test list, a run by hand) the tests on one display
# take it one at a time.
#
#   scripts/on-desktop.sh command [arguments...]
set -uo pipefail
desktop=${CTEST_RESOURCE_GROUP_0_DESKTOP:-}
if [ -n "$desktop" ] && [ -n "${TARNO_DESKTOPS:-}" ]; then
  id=${desktop#id:}
  id=${id%%,*}
  # shellcheck disable=SC1090
  . "$TARNO_DESKTOPS/$id/env" || { echo "on-desktop: no desktop $id in $TARNO_DESKTOPS" >&2; exit 1; }
  exec "$@"
fi
exec flock "${TMPDIR:-/tmp}/tarno-desktop${DISPLAY:-none}.lock" "$@"

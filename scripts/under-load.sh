#!/usr/bin/env bash
# Runs a command while N busy loops keep the processors busy, and ends the loops by their process ids
# when it is done (also when it fails or is interrupted). Prints the load average before and after.
# Answers the command's exit code.
#
#   scripts/under-load.sh N command [arguments...]
#   scripts/under-load.sh 8 ./test
set -uo pipefail
loops=${1:?how many busy loops}
shift
[ $# -gt 0 ] || { echo "usage: $0 N command [arguments...]" >&2; exit 2; }

pids=()
end_loops() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  pids=()
}
trap end_loops EXIT
trap 'exit 130' INT TERM

for _ in $(seq "$loops"); do
  (while :; do :; done) &
  pids+=($!)
done
echo "under-load: $loops busy loops (${pids[*]}); load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
started=$(date +%s)
"$@"
code=$?
echo "under-load: the command answered $code after $(($(date +%s) - started)) s; load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
exit "$code"

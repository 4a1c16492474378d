#!/usr/bin/env bash
# Builds and runs every benchmark (or those whose name matches $1) and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNO_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
pattern=${1:-}
find "$build/bench" -type f -executable -name 'bench_*' | sort | while read -r exe; do
  [ -z "$pattern" ] || [[ "$(basename "$exe")" == *$pattern* ]] || continue
  echo "== $(basename "$exe")"
  "$exe"
done

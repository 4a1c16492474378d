#!/usr/bin/env bash
# Checks that every C++ file of the tree (.cpp and .h that git tracks; every one under the source
# folders outside a git checkout) is formatted by the project's .clang-format, with the clang-format
# that scripts/install-deps.sh installs. Names each file that differs and how to mend it.
# Usage: scripts/check-format.sh [tree]  (the tree this script lies in without one)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

formatter=${TARNO_CLANG_FORMAT:-clang-format-14}
command -v "$formatter" >/dev/null || { echo "format: $formatter is not installed (scripts/install-deps.sh)" >&2; exit 1; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h' >"$list"
else
  find app libs tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 >"$list"
fi

# --dry-run names each file that differs (with its first difference); one line a file here.
if ! said=$(xargs -0 -r -n 64 -P "$(nproc)" "$formatter" --style=file --dry-run --Werror <"$list" 2>&1); then
  files=$(grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: (error|warning)' <<<"$said" | cut -d: -f1 | sort -u)
  if [ -z "$files" ]; then
    echo "format: $formatter failed: $said" >&2
    exit 1
  fi
  sed 's/^/format: differs from .clang-format: /' <<<"$files" >&2
  echo "format: mend with: $formatter -i $(tr '\n' ' ' <<<"$files")" >&2
  exit 1
fi
echo "format: $(tr -cd '\0' <"$list" | wc -c) C++ files follow .clang-format"

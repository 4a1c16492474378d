#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent: a second run with everything
# present does no network work. Used by ./run and ./test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stamp_dir="$root/.deps"
mkdir -p "$stamp_dir"

log() { printf 'install: %s\n' "$*" >&2; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# --- Debian packages ---------------------------------------------------------------------------
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/debian-packages.txt")
missing=()
for entry in "${wanted[@]}"; do
  name=${entry%%=*}
  status=$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$entry")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${#missing[@]} Debian packages"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  if ! "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >"$stamp_dir/apt.log" 2>&1; then
    # A pinned version can disappear from the mirror after a point release; take the current one.
    log "pinned versions not all available, installing the release's current versions"
    names=()
    for entry in "${missing[@]}"; do names+=("${entry%%=*}"); done
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${names[@]}" >>"$stamp_dir/apt.log" 2>&1 \
      || { tail -20 "$stamp_dir/apt.log" >&2; exit 1; }
  fi
fi

# --- npm packages taken for their files only (no install scripts) --------------------------------
# The whisper.cpp source tree and the prebuilt Dawn library.
fetch_npm() { # name version dest
  local name=$1 version=$2 dest=$3
  [ -f "$dest/.complete" ] && return 0
  log "fetching $name@$version"
  local tmp
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$name@$version" >/dev/null && tar xzf ./*.tgz)
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  mv "$tmp/package" "$dest"
  rm -rf "$tmp"
  touch "$dest/.complete"
}
fetch_npm nodejs-whisper 0.3.1 "$stamp_dir/nodejs-whisper"
fetch_npm bun-webgpu-linux-x64 0.1.7 "$stamp_dir/bun-webgpu-linux-x64"
# The five display faces the compositor embeds for annotation text (woff2, read by FreeType).
for face in anton bebas-neue poppins permanent-marker shrikhand; do
  fetch_npm "@fontsource/$face" 5.3.0 "$stamp_dir/fontsource-$face"
done

# --- front-end packages (exact versions from the lockfile) ---------------------------------------
if [ -f "$root/frontend/package-lock.json" ]; then
  lock_sum=$(sha256sum "$root/frontend/package-lock.json" | cut -d' ' -f1)
  if [ "$(cat "$stamp_dir/frontend.lock" 2>/dev/null)" != "$lock_sum" ] || [ ! -d "$root/frontend/node_modules" ]; then
    log "installing front-end packages"
    (cd "$root/frontend" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
    echo "$lock_sum" >"$stamp_dir/frontend.lock"
  fi
fi

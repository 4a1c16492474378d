#!/usr/bin/env bash
# Configures and builds into build/ (the front end first, when it exists, since the executable embeds
# its files). TARNO_BUILD_TARGET names one target to build (./run builds only the program); without
# it everything is built, the tests and benchmarks included. Extra arguments go to the CMake
# configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNO_BUILD_DIR:-$root/build}

# ccache: shared between clones on one machine, whatever folder a clone sits in.
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}

if [ ! -f "$build/build.ninja" ]; then
  echo "build: the first build compiles every library and takes several minutes; later builds are quick" >&2
fi

# The Node.js of the front-end tools: the pinned one where scripts/install-deps.sh brought it.
export PATH="$root/.deps/node/bin:$PATH"
if [ -f "$root/frontend/package.json" ]; then
  (cd "$root/frontend" && node node_modules/vite/bin/vite.js build --logLevel warn)
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$root/.deps/configure.log" 2>&1 ||
    { tail -40 "$root/.deps/configure.log" >&2; exit 1; }
fi
cmake --build "$build" ${TARNO_BUILD_TARGET:+--target "$TARNO_BUILD_TARGET"}

#!/usr/bin/env bash
# Configures and builds into build/ (or the folder in $BUILD_DIR). Extra arguments go to
# the build step, e.g. a target name.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DVELLUMO_WERROR="$werror" ${CMAKE_EXTRA_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}

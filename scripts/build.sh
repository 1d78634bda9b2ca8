#!/usr/bin/env bash
# Configures and builds into build/ (or the folder in $BUILD_DIR). Extra arguments go to
# the build step, e.g. a target name.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
launcher=""
# Worktrees of one repository share compiled objects through ccache where it is installed.
if command -v ccache >/dev/null; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DVELLUMO_WERROR="$werror" $launcher ${CMAKE_EXTRA_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}

#!/usr/bin/env bash
# Builds and runs Vellumo. On a desktop it starts the program on the current display;
# with no display it runs a demo on a private X server and prints what it made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
scripts/build.sh vellumo

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec build/bin/vellumo "$@"
fi
exec scripts/with-xvfb.sh --tray -- scripts/demo.sh

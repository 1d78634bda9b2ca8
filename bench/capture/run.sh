#!/usr/bin/env bash
# Builds and runs the screen capture benchmark. The program starts a private Xvfb of each
# screen size it measures (1920x1080 and 3840x2160) and stops it afterwards, so it needs
# no display. Extra arguments go to Google Benchmark, e.g. --benchmark_repetitions=5.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/build.sh" capture_bench >/dev/null
exec "${BUILD_DIR:-$root/build}/bin/capture_bench" "$@"

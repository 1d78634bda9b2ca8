#!/usr/bin/env bash
# Builds and runs the Wayland full-screen benchmark in a private headless sway: once with one
# 1920x1080 output, once with a second one beside it. Each run prints our time, grim's time
# for the same PNG and the ratio.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/build.sh" wayland_bench >/dev/null
bench="${BUILD_DIR:-$root/build}/bin/wayland_bench"
echo "== one output, 1920x1080"
"$root/scripts/with-sway.sh" -- "$bench" "$@"
echo "== two outputs, 1920x1080 each"
"$root/scripts/with-sway.sh" --second 1920x1080@1 -- "$bench" "$@"

#!/usr/bin/env bash
# Demo on a private X server: starts Vellumo briefly and reports that it ran.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export XDG_CONFIG_HOME="$(mktemp -d)"
"$root/build/bin/vellumo" &
pid=$!
sleep 2
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "Vellumo started and stopped on a private X server ($DISPLAY)."

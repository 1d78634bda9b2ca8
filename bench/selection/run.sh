#!/usr/bin/env bash
# Time from the Region hot key (Ctrl+Alt+Print Screen, sent with XTest) to the selection
# overlay showing the frozen screen, Vellumo resident and hidden, against `flameshot gui`
# (its daemon already running) in the same run, on a private X server per screen size.
# Warm: 0.4 s between selections. Cold: 4 s, past the 3 s after which the program lets its
# idle buffers and the selection window go ($VELLUMO_BENCH_COLD_RUNS runs, default 7).
# Then pointer motion to the repainted overlay and magnifier at 4K (in-process).
#   bench/selection/run.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs="${1:-15}"
bin="$root/build/bin"
for tool in "$bin/vellumo" "$bin/bench_screenfill" "$bin/bench_overlaytime" \
            "$bin/selection_motion_bench"; do
    [ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 1; }
done
command -v flameshot >/dev/null || { echo "the reference needs flameshot (apt-get install flameshot)" >&2; exit 1; }

measure() {
    set -euo pipefail
    local out; out="$(mktemp -d)"
    trap 'rm -rf "$out"' RETURN
    export XDG_CONFIG_HOME="$out/config" XDG_RUNTIME_DIR="$out/run"
    mkdir -p "$XDG_CONFIG_HOME/vellumo" "$out/shots"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    local size; size="$(xdpyinfo | awk '/dimensions/ {print $2}')"
    # Defaults less the tray icon, sound, cursor and start-up capture; auto-save on, the
    # window kept hidden; the magnifier shown (as by default).
    local flags=$(( (0x026411C4 & ~(1 << 2) & ~(1 << 6) & ~(1 << 7) & ~(1 << 21))
                    | (1 << 17) | (1 << 18) | (1 << 19) ))
    cat >"$XDG_CONFIG_HOME/vellumo/settings.reg" <<REG
; Vellumo settings
[Software\\Orlenwick\\Vellumo\\4.0]
"Flags"=dword:$(printf '%08x' "$flags")
"Effects"=dword:00000000
"Defaults"=dword:00000000
"AutoDir"="$out/shots"
"AutoFormat"=dword:00000003
REG
    "$bin/bench_screenfill" &
    local fill=$!
    for _ in $(seq 1 100); do
        xdotool search --name '^Screen filler$' >/dev/null 2>&1 && break
        sleep 0.05
    done
    sleep 0.5

    "$bin/vellumo" /startup &
    local vell=$!
    for _ in $(seq 1 200); do
        [ -S "$XDG_RUNTIME_DIR/_As12__Vellumo_OwnerWnd_" ] && break
        sleep 0.05
    done
    sleep 0.5
    # Control_L, Alt_L, Print
    local ours cold
    ours="$("$bin/bench_overlaytime" keys "$runs" 2 0xFFE3 0xFFE9 0xFF61)" || ours=""
    cold="$("$bin/bench_overlaytime" --idle 4000 keys "$cold_runs" 1 0xFFE3 0xFFE9 0xFF61)" || cold=""
    timeout 10 "$bin/vellumo" /exit || true
    wait "$vell" 2>/dev/null || true

    flameshot >/dev/null 2>&1 &
    local fs=$!
    sleep 2
    local ref
    ref="$("$bin/bench_overlaytime" command "$runs" 2 flameshot gui)" || ref=""
    kill "$fs" 2>/dev/null || true
    wait "$fs" 2>/dev/null || true
    kill "$fill" 2>/dev/null || true
    wait "$fill" 2>/dev/null || true

    python3 - "$size" "${ours:-nan}" "${cold:-nan}" "${ref:-nan}" <<'PY'
import sys
size, ours, cold, ref = sys.argv[1], *map(float, sys.argv[2:5])
print(f"{size}: hot key to overlay: Vellumo warm {ours:.1f} ms, cold {cold:.1f} ms, "
      f"flameshot gui {ref:.1f} ms (medians); flameshot / Vellumo = {ref / ours:.2f} warm, "
      f"{ref / cold:.2f} cold")
PY
}
export -f measure
cold_runs="${VELLUMO_BENCH_COLD_RUNS:-7}"
export runs cold_runs bin

status=0
for size in ${VELLUMO_BENCH_SIZES:-1920x1080 3840x2160}; do
    dbus-run-session -- "$root/scripts/with-xvfb.sh" --size "$size" -- bash -c measure || status=1
done
"$bin/selection_motion_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
exit $status

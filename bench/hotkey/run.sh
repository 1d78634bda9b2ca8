#!/usr/bin/env bash
# Time from the full-screen hot key to the PNG on disk, Vellumo resident (window and icon
# hidden, auto-save on, no effects) against scrot and maim writing the same screen in the
# same run. Usage: bench/hotkey/run.sh [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs="${1:-10}"
bin="$root/build/bin"

measure() { # size
    local out; out="$(mktemp -d)"
    export XDG_CONFIG_HOME="$out/config"
    mkdir -p "$XDG_CONFIG_HOME/vellumo" "$out/shots"
    # Auto-save on, hidden start, no effects, no sound, no tray icon; Print keys only.
    cat >"$XDG_CONFIG_HOME/vellumo/settings.reg" <<REG
; Vellumo settings
[Software\\Orlenwick\\Vellumo\\4.0]
"Flags"=dword:$(printf '%08x' $(( 0x026411C4 & ~0x4 & ~0x40 & ~0x200000 | 0x20000 | 0x80000 )))
"Effects"=dword:00000000
"Defaults"=dword:00000000
"AutoDir"="$out/shots"
"AutoName"="shot-%NUM%"
"AutoFormat"=dword:00000003
REG
    "$bin/bench_screenfill" & local fill=$!
    sleep 1
    hyperfine --runs "$runs" --warmup 2 --export-json "$out/tools.json" \
        "scrot -o $out/scrot.png" "maim $out/maim.png" >/dev/null
    local scrot maim
    scrot=$(python3 -c "import json;print(json.load(open('$out/tools.json'))['results'][0]['mean'])")
    maim=$(python3 -c "import json;print(json.load(open('$out/tools.json'))['results'][1]['mean'])")

    "$bin/vellumo" /startup & local vell=$!
    sleep 2
    local total=0 n=0
    for ((i = 0; i < runs; i++)); do
        local before; before=$(ls "$out/shots" | wc -l)
        local t0; t0=$(date +%s%N)
        xdotool key shift+Print
        local done=0
        for _ in $(seq 1 1000); do
            if [ "$(ls "$out/shots" | wc -l)" -gt "$before" ]; then done=1; break; fi
            sleep 0.002
        done
        [ "$done" -eq 1 ] || break
        total=$(( total + $(date +%s%N) - t0 )); n=$((n + 1))
        sleep 0.3
    done
    timeout 5 "$bin/vellumo" /exit || true
    kill "$vell" 2>/dev/null || true
    wait "$vell" 2>/dev/null || true
    kill "$fill" 2>/dev/null || true
    local size="$(xdpyinfo | awk '/dimensions/ {print $2}')"
    if [ "$n" -eq 0 ]; then
        printf '%s: scrot %.1f ms, maim %.1f ms, Vellumo: no file appeared\n' \
            "$size" "$(echo "$scrot*1000" | bc -l)" "$(echo "$maim*1000" | bc -l)"
    else
        python3 - "$size" "$scrot" "$maim" "$total" "$n" <<'PY'
import sys
size, scrot, maim, total, n = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
ours = total / n / 1e9
best = min(scrot, maim)
print(f"{size}: Vellumo {ours*1000:.1f} ms, scrot {scrot*1000:.1f} ms, maim {maim*1000:.1f} ms; "
      f"faster tool / Vellumo = {best/ours:.2f}")
PY
    fi
    rm -rf "$out"
}
export -f measure
export runs bin

for size in 1920x1080 3840x2160; do
    "$root/scripts/with-xvfb.sh" --size "$size" -- bash -c measure
done

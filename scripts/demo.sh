#!/usr/bin/env bash
# Demo on a private X server (scripts/run.sh starts it): a small window in front, Vellumo
# started with "/window" takes its snapshot with shadow and reflection and auto-saves it as
# a PNG, then a second start with "/exit" ends it. The picture stays for the user to open.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bin/vellumo"

config="$(mktemp -d -t vellumo-demo-config.XXXXXX)"
out="$(mktemp -d -t vellumo-demo.XXXXXX)"
demo_pid=
vell_pid=
cleanup() {
    [ -n "$vell_pid" ] && kill "$vell_pid" 2>/dev/null || true
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$config"
}
trap cleanup EXIT

# Auto-save (Flags bits 17 and 18) into the output folder, hot keys on (bit 12), and
# shadow plus reflection as the effects of every start.
export XDG_CONFIG_HOME="$config"
# The two starts find each other through a socket in the runtime folder.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$config/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
mkdir -p "$config/vellumo"
cat >"$config/vellumo/settings.reg" <<REG
; Vellumo settings
[Software\\Orlenwick\\Vellumo\\4.0]
"Flags"=dword:026611c4
"Defaults"=dword:00000003
"AutoDir"="$out"
"AutoName"="sshot-%NUM%"
"AutoFormat"=dword:00000003
REG

xmessage -title "Vellumo demo" -geometry 560x120+360+260 \
    "This window is captured with its shadow and reflection." 2>/dev/null &
demo_pid=$!
for _ in $(seq 1 100); do
    active="$(xdotool getactivewindow getwindowname 2>/dev/null || true)"
    [ "$active" = "Vellumo demo" ] && break
    sleep 0.05
done

"$bin" /window &
vell_pid=$!

saved="$out/sshot-1.png"
for _ in $(seq 1 200); do
    [ -s "$saved" ] && break
    sleep 0.1
done
if [ ! -s "$saved" ]; then
    echo "demo: no snapshot was saved in $out" >&2
    exit 1
fi
echo "Saved: $saved"

"$bin" /exit
wait "$vell_pid" || true
vell_pid=

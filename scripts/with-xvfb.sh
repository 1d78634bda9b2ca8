#!/usr/bin/env bash
# Runs a command inside a private X server (Xvfb, 1920x1080x24) with openbox as window
# manager, then stops both. The caller's display is never touched.
#   scripts/with-xvfb.sh [--tray] [--size WxH] -- command args...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

tray=0
size=1920x1080
while [ $# -gt 0 ]; do
    case "$1" in
        --tray) tray=1; shift ;;
        --size) size="$2"; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done

# Find a free display number.
num=90
while [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ]; do
    num=$((num + 1))
done
display=":$num"

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${size}x24" -noreset -nolisten tcp +extension RANDR >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$num" ] && DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done
export DISPLAY="$display"

openbox --config-file "$here/openbox-rc.xml" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    case "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" in *"window id"*) break ;; esac
    sleep 0.05
done

if [ "$tray" -eq 1 ]; then
    trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.3
fi

set +e
"$@"
rc=$?
set -e
exit $rc

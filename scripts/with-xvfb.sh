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

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[$i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -f "$fdfile"
}
fdfile="$(mktemp)"
trap cleanup EXIT

# The server picks a free display number itself and writes it to the file.
Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp +extension RANDR \
    3>"$fdfile" >/dev/null 2>&1 &
pids+=($!)
num=
for _ in $(seq 1 200); do
    num="$(tr -dc '0-9' <"$fdfile")"
    [ -n "$num" ] && break
    sleep 0.05
done
if [ -z "$num" ]; then
    echo "with-xvfb: the X server did not start" >&2
    exit 1
fi
display=":$num"
export DISPLAY="$display"
# A Wayland session around the caller would draw the program elsewhere.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE SWAYSOCK

openbox --config-file "$here/openbox-rc.xml" >/dev/null 2>&1 &
pids+=($!)
wm=0
for _ in $(seq 1 200); do
    case "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" in *"window id"*) wm=1; break ;; esac
    sleep 0.05
done
if [ "$wm" -eq 0 ]; then
    echo "with-xvfb: the window manager did not start" >&2
    exit 1
fi

if [ "$tray" -eq 1 ]; then
    trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
    pids+=($!)
    # The notification area is there once the tray host's window is.
    for _ in $(seq 1 200); do
        case "$(xdotool search --class trayer 2>/dev/null | head -1)" in ?*) break ;; esac
        sleep 0.05
    done
fi

set +e
"$@"
rc=$?
set -e
exit $rc

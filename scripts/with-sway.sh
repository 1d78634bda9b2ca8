#!/usr/bin/env bash
# Runs a command inside a private headless sway (software rendering, no input devices) in
# its own D-Bus session, then stops it. The caller's session is never touched.
#   scripts/with-sway.sh [--size WxH] [--second WxH@SCALE] -- command args...
# --second adds an output to the right of the first, at that scale.
# sway refuses to run as root: as root it runs as nobody, in a runtime folder of its own.
set -euo pipefail

size=1920x1080
second=
while [ $# -gt 0 ]; do
    case "$1" in
        --size) size="$2"; shift 2 ;;
        --second) second="$2"; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done

if [ -z "${IN_SWAY_SESSION:-}" ]; then
    exec env IN_SWAY_SESSION=1 dbus-run-session -- "$0" --size "$size" ${second:+--second "$second"} -- "$@"
fi

run="$(mktemp -d)"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT
chmod 755 "$run"
mkdir -m 700 "$run/xdg"
width="${size%x*}"
cat >"$run/config" <<CONFIG
output HEADLESS-1 resolution $size position 0 0 bg #203040 solid_color
xwayland disable
default_border none
CONFIG

as=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$run/xdg"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$run/xdg" HOME="$run" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as[@]}" sway -c "$run/config" >"$run/sway.log" 2>&1 &
pid=$!

sock=
for _ in $(seq 1 200); do
    sock="$(ls "$run/xdg"/sway-ipc.*.sock 2>/dev/null | head -1 || true)"
    [ -n "$sock" ] && [ -S "$run/xdg/wayland-1" ] && break
    sleep 0.05
done
if [ -z "$sock" ]; then
    echo "with-sway: sway did not start" >&2
    cat "$run/sway.log" >&2
    exit 1
fi
unset DISPLAY
export WAYLAND_DISPLAY="$run/xdg/wayland-1" SWAYSOCK="$sock" XDG_SESSION_TYPE=wayland

if [ -n "$second" ]; then
    swaymsg -q create_output
    swaymsg -q output HEADLESS-2 resolution "${second%@*}" scale "${second#*@}" position "$width" 0
fi

set +e
"$@"
rc=$?
set -e
exit $rc

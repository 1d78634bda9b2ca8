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
pipewire_pid=
cleanup() {
    [ -n "$pipewire_pid" ] && kill "$pipewire_pid" 2>/dev/null && wait "$pipewire_pid" 2>/dev/null
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    # The document portal, which the desktop portal starts, mounts its folder there.
    if mountpoint -q "$run/portal/doc" 2>/dev/null; then
        fusermount3 -u -z "$run/portal/doc" 2>/dev/null || umount -l "$run/portal/doc" 2>/dev/null || true
    fi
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
# noscanout: sway 1.7 shows a full-screen client's own buffer on a headless output without
# drawing it (a graphics card's display cannot show a shared-memory buffer so) and keeps one
# flag for this for all outputs: with full-screen windows on two outputs, the output the
# pointer is not on stops showing new frames.
env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$run/xdg" HOME="$run" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    "${as[@]}" sway -D noscanout -c "$run/config" >"$run/sway.log" 2>&1 &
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
export WAYLAND_DISPLAY="$run/xdg/wayland-1" SWAYSOCK="$sock" XDG_SESSION_TYPE=wayland \
    XDG_CURRENT_DESKTOP=sway
# The desktop portal, started by the bus on demand, finds the compositor through these. Its
# wlroots backend gives up at start without a PipeWire daemon (for screen casts), so one runs
# here in a runtime folder of the bus's user.
portal_env=(WAYLAND_DISPLAY SWAYSOCK XDG_SESSION_TYPE XDG_CURRENT_DESKTOP)
if command -v pipewire >/dev/null; then
    mkdir -m 700 "$run/portal"
    XDG_RUNTIME_DIR="$run/portal" pipewire >"$run/pipewire.log" 2>&1 &
    pipewire_pid=$!
    portal_env+=(XDG_RUNTIME_DIR="$run/portal")
fi
dbus-update-activation-environment "${portal_env[@]}" || true

if [ -n "$second" ]; then
    swaymsg -q create_output
    swaymsg -q output HEADLESS-2 resolution "${second%@*}" scale "${second#*@}" position "$width" 0
fi

set +e
"$@"
rc=$?
set -e
exit $rc

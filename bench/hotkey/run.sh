#!/usr/bin/env bash
# Time from the full-screen hot key (Shift+Print Screen) to the PNG on disk, Vellumo
# resident with its window and tray icon hidden, auto-save on, no effects, against scrot
# and maim writing the same screen in the same run. Medians of several runs, each screen
# size on its own private X server.
#   bench/hotkey/run.sh [runs]
# VELLUMO_BENCH_SIZES="1920x1080" picks the sizes; VELLUMO_BENCH_BIN runs the programs of
# another build's bin folder (a before/after pair); VELLUMO_BENCH_TRACE=1 runs the program
# under strace with timestamps and keeps the trace in /tmp (or $VELLUMO_BENCH_TRACE_OUT);
# VELLUMO_BENCH_DELAY=0 sets Delay, the wait after hiding something, to see its share.
# VELLUMO_BENCH_COPY=1 measures auto-copy instead of auto-save: the hot key to the clipboard
# owned, and the first "image/png" request to its last byte against our PNG writer encoding
# the same screen.
# VELLUMO_BENCH_SHOW=1 lets the main window show after each capture (as by default), so each
# hot key hides it first, and times the hot key to the window shown again with the new
# preview painted, against 2 x the composition of the same snapshot + 20 ms (Delay 0 unless
# VELLUMO_BENCH_DELAY says otherwise: the wait after hiding is the user's setting).
# Every run reports the longest event-loop stall of the program.
# Auto-save also reports the resident memory before any capture, after one capture and after
# all of them, each followed by 5 s idle, against 34 MB + 2.2 x the 24-bit picture.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs="${1:-15}"
bin="${VELLUMO_BENCH_BIN:-$root/build/bin}"
copy="${VELLUMO_BENCH_COPY:-0}"
show="${VELLUMO_BENCH_SHOW:-0}"
[ "$show" = 1 ] && : "${VELLUMO_BENCH_DELAY:=0}"
export VELLUMO_BENCH_DELAY
for tool in "$bin/vellumo" "$bin/bench_screenfill" "$bin/bench_keytofile" "$bin/bench_keytoclip" \
    "$bin/bench_keytowindow"; do
    [ -x "$tool" ] || { echo "build first: $tool is missing" >&2; exit 1; }
done

measure() {
    set -euo pipefail
    local out; out="$(mktemp -d)"
    trap 'rm -rf "$out"' RETURN
    export XDG_CONFIG_HOME="$out/config" XDG_RUNTIME_DIR="$out/run"
    mkdir -p "$XDG_CONFIG_HOME/vellumo" "$out/shots"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    local size; size="$(xdpyinfo | awk '/dimensions/ {print $2}')"

    # Flags: defaults less the tray icon (2), sound (6), cursor (7) and the start-up capture
    # (21); plus auto-save (17), without a question (18), window kept hidden (19).
    # Defaults 0 with bit 31 clear: the start copies "no effects" into Effects.
    local flags=$(( (0x026411C4 & ~(1 << 2) & ~(1 << 6) & ~(1 << 7) & ~(1 << 21))
                    | (1 << 17) | (1 << 18) | (1 << 19) ))
    # Copying: auto-copy (16) in place of auto-save, copy with transparency (25) as default.
    [ "$copy" = 1 ] && flags=$(( (flags & ~(1 << 17) & ~(1 << 18)) | (1 << 16) ))
    [ "$show" = 1 ] && flags=$(( flags & ~(1 << 19) ))
    cat >"$XDG_CONFIG_HOME/vellumo/settings.reg" <<REG
; Vellumo settings
[Software\\Orlenwick\\Vellumo\\4.0]
"Flags"=dword:$(printf '%08x' "$flags")
"Effects"=dword:00000000
"Defaults"=dword:00000000
"AutoDir"="$out/shots"
"AutoName"="shot-%NUM%"
"AutoFormat"=dword:00000003
REG
    if [ -n "${VELLUMO_BENCH_DELAY:-}" ]; then
        printf '"Delay"=dword:%08x\n' "$VELLUMO_BENCH_DELAY" >>"$XDG_CONFIG_HOME/vellumo/settings.reg"
    fi

    "$bin/bench_screenfill" &
    local fill=$!
    local filler=""
    for _ in $(seq 1 100); do
        filler="$(xdotool search --name '^Screen filler$' 2>/dev/null | head -1)" && [ -n "$filler" ] && break
        sleep 0.05
    done
    [ -n "$filler" ] || { echo "$size: the screen filler did not show" >&2; kill "$fill"; return 1; }
    # The filler is the application in front, so nothing has to be hidden or activated.
    xdotool windowactivate --sync "$filler" 2>/dev/null || true
    sleep 0.5

    local scrot=0 maim=0
    if [ "$copy" != 1 ]; then
        hyperfine -N --runs "$runs" --warmup 2 --export-json "$out/tools.json" \
            "scrot -o $out/scrot.png" "maim $out/maim.png" >/dev/null
        scrot=$(python3 -c "import json;print(json.load(open('$out/tools.json'))['results'][0]['median']*1000)")
        maim=$(python3 -c "import json;print(json.load(open('$out/tools.json'))['results'][1]['median']*1000)")
    fi

    local trace=()
    if [ "${VELLUMO_BENCH_TRACE:-0}" = 1 ]; then
        trace=(strace -f -tt -e trace=write,pwrite64,rename,renameat,renameat2,openat,shmat,recvmsg,poll,ppoll -o "$out/trace")
    fi
    VELLUMO_STALL_FILE="$out/stall" "${trace[@]}" "$bin/vellumo" /startup &
    local vell=$!
    for _ in $(seq 1 200); do
        [ -S "$XDG_RUNTIME_DIR/_As12__Vellumo_OwnerWnd_" ] && break
        sleep 0.05
    done
    sleep 0.5

    # The first press also takes away the tray icon that the hidden start shows; later
    # presses find nothing to hide and capture at once.
    local ours rssIdle=0 rssOne=0 rssAll=0
    # Stalls from here on fall during the captures; those of the start do not count.
    local since; since="$(python3 -c 'import time; print(time.monotonic())')"
    if [ "$copy" = 1 ]; then
        ours="$("$bin/bench_keytoclip" "$runs" 2)" || ours=""
    elif [ "$show" = 1 ]; then
        # The first capture shows the window; it is moved off the filler's marker.
        "$bin/bench_keytofile" "$out/shots" 1 0 >/dev/null 2>&1 || true
        sleep 1
        local win
        win="$(xdotool search --onlyvisible --classname '^vellumo$' 2>/dev/null | head -1)" || win=""
        if [ -n "$win" ]; then
            xdotool windowmove --sync "$win" 200 150 2>/dev/null || true
            sleep 0.5
            ours="$("$bin/bench_keytowindow" "$win" "$out/shots" "$runs" 2)" || ours=""
        else
            ours=""
        fi
    else
        rssIdle="$(awk '/^VmRSS/ {print $2}' "/proc/$vell/status")"
        "$bin/bench_keytofile" "$out/shots" 1 0 >/dev/null 2>&1 || true
        sleep 5
        rssOne="$(awk '/^VmRSS/ {print $2}' "/proc/$vell/status")"
        ours="$("$bin/bench_keytofile" "$out/shots" "$runs" 2)" || ours=""
        sleep 5
        rssAll="$(awk '/^VmRSS/ {print $2}' "/proc/$vell/status")"
    fi

    timeout 10 "$bin/vellumo" /exit || true
    for _ in $(seq 1 100); do kill -0 "$vell" 2>/dev/null || break; sleep 0.05; done
    kill "$vell" 2>/dev/null || true
    wait "$vell" 2>/dev/null || true
    kill "$fill" 2>/dev/null || true
    wait "$fill" 2>/dev/null || true
    [ -n "${trace[*]}" ] && cp "$out/trace" "${VELLUMO_BENCH_TRACE_OUT:-/tmp}/vellumo-hotkey-$size.trace"
    local during
    during="$(tail -n +2 "$out/stall" 2>/dev/null |
        awk -v since="$since" '$1 >= since && $3 - 5 > m { m = $3 - 5 } END { print m ? m : "under 16" }')"
    echo "$size: longest event-loop stall over $((runs + 3)) captures: $during ms (limit 50 ms);" \
        "since the start: $(head -1 "$out/stall" 2>/dev/null || echo "?") ms"
    tail -n +2 "$out/stall" 2>/dev/null | sed "s/^/  stall at /" >&2 || true

    if [ -z "$ours" ]; then
        echo "$size: Vellumo: no picture appeared" >&2
        return 1
    fi
    python3 - "$size" "$copy$show" "$scrot" "$maim" "$rssIdle" "$rssOne" "$rssAll" "$((runs + 3))" $ours <<'PY'
import sys
size, mode = sys.argv[1], sys.argv[2]
scrot, maim, rss_idle, rss_one, rss_all, captures, *ours = map(float, sys.argv[3:])
if mode == "01":
    shown, compose = ours
    limit = 2 * compose + 20
    print(f"{size}: hot key to window shown with the preview {shown:.1f} ms; composition of "
          f"the same snapshot {compose:.1f} ms; limit 2 x composition + 20 ms = {limit:.1f} ms; "
          f"shown / limit = {shown / limit:.2f} (medians)")
    sys.exit(0)
if mode.startswith("1"):
    owned, served, encode, nbytes = ours
    print(f"{size}: hot key to clipboard owned {owned:.1f} ms; first image/png request served "
          f"in {served:.1f} ms ({int(nbytes)} bytes), our PNG writer on the same screen "
          f"{encode:.1f} ms, served / encode = {served / encode:.2f} (medians)")
else:
    best = min(scrot, maim)
    print(f"{size}: Vellumo {ours[0]:.1f} ms, scrot {scrot:.1f} ms, maim {maim:.1f} ms "
          f"(medians); faster tool / Vellumo = {best / ours[0]:.2f}; "
          f"scrot / (Vellumo - 100 ms timer) = {scrot / max(ours[0] - 100, 1):.2f}")
    w, h = map(int, size.split("x"))
    # MB = 10^6 bytes throughout; VmRSS counts KiB.
    limit = 34 + 2.2 * w * h * 3 / 1e6
    print(f"{size}: resident before any capture {rss_idle * 1024 / 1e6:.1f} MB, after 1 capture + 5 s idle {rss_one * 1024 / 1e6:.1f} MB, after "
          f"{int(captures)} captures + 5 s idle {rss_all * 1024 / 1e6:.1f} MB; limit "
          f"{limit:.1f} MB (34 MB + 2.2 x {w} x {h} x 3 bytes; MB = 10^6 bytes)")
PY
}
export -f measure
export runs bin copy show

status=0
for size in ${VELLUMO_BENCH_SIZES:-1920x1080 3840x2160}; do
    "$root/scripts/with-xvfb.sh" --size "$size" -- bash -c measure || status=1
done
exit $status

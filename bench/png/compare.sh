#!/usr/bin/env bash
# Our PNG writer at its default level against another build of png_bench (an earlier
# commit's, say) in one run: the two binaries take turns, on all usable processors and on
# two (taskset), and the medians of the wall times give the ratio; process CPU times and
# file sizes beside.
#   bench/png/compare.sh REFERENCE_PNG_BENCH [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ours="$root/build/bin/png_bench"
reference="${1:?usage: compare.sh REFERENCE_PNG_BENCH [rounds]}"
rounds="${2:-5}"
for tool in "$ours" "$reference"; do
    [ -x "$tool" ] || { echo "missing: $tool" >&2; exit 1; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
filter='BM_OurPngDefault/'
for round in $(seq 1 "$rounds"); do
    for cpus in all 2; do
        pin=()
        [ "$cpus" = 2 ] && pin=(taskset -c 0,1)
        for who in ours reference; do
            bin="$ours"
            [ "$who" = reference ] && bin="$reference"
            "${pin[@]}" "$bin" --benchmark_filter="$filter" --benchmark_min_time=0.5 \
                --benchmark_format=json >"$out/$who-$cpus-$round.json" 2>/dev/null
        done
    done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $rounds rounds"
python3 - "$out" <<'PY'
import glob, json, os, statistics, sys
runs = {}
for path in glob.glob(os.path.join(sys.argv[1], "*.json")):
    who, cpus, _ = os.path.basename(path)[:-5].split("-")
    for b in json.load(open(path))["benchmarks"]:
        size = b["name"].split("height:")[1].split("/")[0]
        runs.setdefault((size, cpus, who), []).append((b["real_time"], b["bytes"], b["cpu_time"]))
print(f"{'picture':>8} {'cpus':>4} {'ours ms':>8} {'ref ms':>8} {'ratio':>6} "
      f"{'ours cpu':>8} {'ref cpu':>8} {'ours bytes':>11} {'ref bytes':>11}")
for size in ("2160", "1080"):
    for cpus in ("all", "2"):
        ours = runs[(size, cpus, "ours")]
        ref = runs[(size, cpus, "reference")]
        o = statistics.median(t for t, _, _ in ours)
        r = statistics.median(t for t, _, _ in ref)
        oc = statistics.median(c for _, _, c in ours)
        rc = statistics.median(c for _, _, c in ref)
        print(f"{size:>8} {cpus:>4} {o:8.1f} {r:8.1f} {o / r:6.2f} {oc:8.1f} {rc:8.1f} "
              f"{ours[0][1]:11.0f} {ref[0][1]:11.0f}")
PY

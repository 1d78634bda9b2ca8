#!/usr/bin/env bash
# Builds the PNG benchmark and runs it twice, on every core and on cores 0 and 1, then
# prints our writer's wall time and file size as ratios to the reference writer's from the
# same run. Extra arguments go to Google Benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
"$root/scripts/build.sh" png_bench >/dev/null
bench="${BUILD_DIR:-$root/build}/bin/png_bench"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
filter='BM_(OurPng/1|ReferencePng)'
"$bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json "$@" >"$out/all.json"
taskset -c 0,1 "$bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json "$@" >"$out/two.json"
python3 - "$out/all.json" "$out/two.json" <<'PY'
import json, sys
for label, path in zip(("all cores", "cores 0,1"), sys.argv[1:]):
    rows = {b["run_name"]: b for b in json.load(open(path))["benchmarks"]
            if b.get("aggregate_name") == "median"}
    ours = rows["BM_OurPng/1/process_time/real_time"]
    ref = rows["BM_ReferencePng/process_time/real_time"]
    print(f"{label}: ours {ours['real_time']:.1f} ms {int(ours['bytes'])} B, "
          f"reference {ref['real_time']:.1f} ms {int(ref['bytes'])} B, "
          f"time ratio {ours['real_time'] / ref['real_time']:.3f}, "
          f"size ratio {ours['bytes'] / ref['bytes']:.4f}")
PY

#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ and runs them all, printing the
# medians of five repetitions and how they compare with the targets.
#
#   bench/run_benchmarks.sh            core benchmarks, then the window ones
#   ORVILEX_BENCH_REPETITIONS=3 bench/run_benchmarks.sh
#
# Exit status 0 when every target is met, 3 when one is missed, 1 when
# something failed to build or run.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

BUILD="$ORVILEX_ROOT/build-bench"
REPETITIONS="${ORVILEX_BENCH_REPETITIONS:-5}"
BENCH_ARGS=(--benchmark_repetitions="$REPETITIONS" --benchmark_report_aggregates_only=true)

orvilex_ensure_packages
orvilex_build "$BUILD" -DORVILEX_BUILD_BENCH=ON -DORVILEX_BUILD_TESTS=OFF

OUT="$(mktemp -d "${TMPDIR:-/tmp}/orvilex-bench-out-XXXXXX")"
trap 'rm -rf "$OUT"' EXIT

echo "== core_bench (${ORVILEX_BENCH_PAIRS:-1000000} frame pairs, ${REPETITIONS} repetitions)"
"$BUILD/bin/core_bench" "${BENCH_ARGS[@]}" \
  --benchmark_out="$OUT/core.json" --benchmark_out_format=json

for window_bench in chart_bench window_bench; do
  if [ -x "$BUILD/bin/$window_bench" ]; then
    echo
    echo "== $window_bench"
    QT_QPA_PLATFORM=offscreen "$BUILD/bin/$window_bench" "${BENCH_ARGS[@]}"
  fi
done

# The median counters of every benchmark from the JSON file, as
# "BM_Name counter value" lines.
medians() {
  awk '
    /"name":/ { name = $0; sub(/.*"name": "/, "", name); sub(/".*/, "", name) }
    /"aggregate_name": "median"/ { inMedian = 1 }
    /^    }/ { inMedian = 0 }
    inMedian && /^      "[A-Za-z_]+": -?[0-9]/ {
      key = $1; gsub(/[":]/, "", key)
      value = $2; sub(/,$/, "", value)
      base = name; sub(/\/.*/, "", base)
      print base, key, value
    }' "$1"
}
medians "$OUT/core.json" >"$OUT/medians.txt"

value() { awk -v b="$1" -v k="$2" '$1 == b && $2 == k { print $3; exit }' "$OUT/medians.txt"; }

one_mbps="$(value BM_DecodeOneCore MB_per_s)"
all_mbps="$(value BM_Decode MB_per_s)"
threads="$(value BM_Decode threads)"
log_mb="$(value BM_Decode log_MB)"
per_record="$(value BM_PeakMemory bytes_per_record)"
stream_one="$(value BM_CsvStreamOneCore records_per_s)"
stream_all="$(value BM_CsvStream records_per_s)"
file_s="$(value BM_CsvStreamFile seconds)"
dd_s="$(value BM_DdFsync seconds)"
column_ms="$(value BM_FieldColumn ms)"
wc_mbps="$(value BM_WcLines MB_per_s)"

for v in one_mbps all_mbps per_record stream_one stream_all file_s dd_s column_ms wc_mbps; do
  if [ -z "${!v}" ]; then
    echo "run_benchmarks: no median for $v in the benchmark output" >&2
    exit 1
  fi
done

echo
awk -v n="$REPETITIONS" -v lm="$log_mb" -v one="$one_mbps" -v all="$all_mbps" -v t="$threads" \
  -v pr="$per_record" -v so="$stream_one" -v sa="$stream_all" -v fs="$file_s" -v dd="$dd_s" \
  -v col="$column_ms" -v wm="$wc_mbps" '
  function verdict(ok) { return ok ? "target met" : "TARGET MISSED" }
  BEGIN {
    printf "== Medians of %d repetitions (log of %.1f MB, %d threads for all cores)\n", n, lm, t
    printf "decode, one core              %8.1f MB/s            target >= 500 MB/s: %s\n", one, verdict(one >= 500)
    printf "decode, all cores             %8.1f MB/s (%.1f x)    target >= 8 x: %s\n", all, all / one, verdict(all >= 8 * one)
    printf "store + raw log per record    %8.1f bytes           target <= 260 bytes: %s\n", pr, verdict(pr <= 260)
    printf "CSV to nowhere, one core      %8.0f records/s       target >= 1000000/s: %s\n", so, verdict(so >= 1e6)
    printf "CSV to nowhere, all cores     %8.0f records/s       target >= 6000000/s: %s\n", sa, verdict(sa >= 6e6)
    printf "CSV to a file / dd conv=fsync %8.2f                 target <= 1.2: %s\n", fs / dd, verdict(fs <= 1.2 * dd)
    printf "one field of every record     %8.2f ms\n", col
    printf "wc -l on the log              %8.0f MB/s\n", wm
    missed = !(one >= 500) || !(all >= 8 * one) || !(pr <= 260) || !(so >= 1e6) || !(sa >= 6e6) || !(fs <= 1.2 * dd)
    exit missed ? 3 : 0
  }'

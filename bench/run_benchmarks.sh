#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ and runs them all, printing the
# medians of five repetitions and how they compare with the targets, and
# how the telemetry page reader (simdjson) compares with nlohmann-json.
#
#   bench/run_benchmarks.sh            core benchmarks, then the window ones
#   ORVILEX_LISTEN_SECONDS=10 bench/run_benchmarks.sh   a shorter live-reception run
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
# Only satnogs_bench uses nlohmann-json, to measure the page reader against it.
orvilex_ensure_packages nlohmann-json3-dev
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

# Live reception: the window listening at 2000 frames/s over loopback for
# ORVILEX_LISTEN_SECONDS (default 60); its own summary, a miss makes the
# script's status 3.
listen_status=0
if [ -x "$BUILD/bin/listen_bench" ]; then
  echo
  echo "== listen_bench (${ORVILEX_LISTEN_SECONDS:-60} s at 2000 frames/s)"
  QT_QPA_PLATFORM=offscreen "$BUILD/bin/listen_bench" "${ORVILEX_LISTEN_SECONDS:-60}" 2000 ||
    listen_status=$?
fi
trap 'rm -rf "$OUT"; [ "$listen_status" -eq 0 ] || exit 3' EXIT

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
csv_rps="$(value BM_CsvFile records_per_s)"
format_rps="$(value BM_CsvFormat records_per_s)"
table_rps="$(value BM_DataTableFile records_per_s)"
table_s="$(value BM_DataTableFile seconds)"
table_mb="$(value BM_DataTableFile file_MB)"
table_format_rps="$(value BM_DataTableFormat records_per_s)"
lp_rps="$(value BM_LineProtocolFile records_per_s)"
lp_s="$(value BM_LineProtocolFile seconds)"
lp_mb="$(value BM_LineProtocolFile file_MB)"
lp_format_rps="$(value BM_LineProtocolFormat records_per_s)"
wc_mbps="$(value BM_WcLines MB_per_s)"

for v in one_mbps all_mbps per_record stream_one stream_all file_s dd_s column_ms csv_rps \
    table_rps lp_rps wc_mbps; do
  if [ -z "${!v}" ]; then
    echo "run_benchmarks: no median for $v in the benchmark output" >&2
    exit 1
  fi
done

echo
awk -v n="$REPETITIONS" -v lm="$log_mb" -v one="$one_mbps" -v all="$all_mbps" -v t="$threads" \
  -v pr="$per_record" -v so="$stream_one" -v sa="$stream_all" -v fs="$file_s" -v dd="$dd_s" \
  -v col="$column_ms" -v cr="$csv_rps" -v fr="$format_rps" -v wm="$wc_mbps" \
  -v tr="$table_rps" -v ts="$table_s" -v tm="$table_mb" -v tf="$table_format_rps" \
  -v lr="$lp_rps" -v ls="$lp_s" -v lm2="$lp_mb" -v lf="$lp_format_rps" '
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
    printf "CSV table of a store to a file %7.0f records/s (formatting only %.0f/s)\n", cr, fr
    printf "data table to a file          %8.0f records/s (%.3f s, %.0f MB) target >= 500000/s: %s\n", tr, ts, tm, verdict(tr >= 500000)
    printf "data table, formatting only   %8.0f records/s\n", tf
    printf "line protocol to a file       %8.0f records/s (%.3f s, %.0f MB) target >= 500000/s: %s\n", lr, ls, lm2, verdict(lr >= 500000)
    printf "line protocol, formatting only %7.0f records/s\n", lf
    printf "wc -l on the log              %8.0f MB/s\n", wm
    missed = !(one >= 500) || !(all >= 8 * one) || !(pr <= 260) || !(so >= 1e6) || !(sa >= 6e6) ||
             !(fs <= 1.2 * dd) || !(tr >= 500000) || !(lr >= 500000)
    exit missed ? 3 : 0
  }' || core_status=$?

# SatNOGS frame exports: a 1 000 000-entry frames table and the same as a
# telemetry API page.
echo
echo "== satnogs_bench (1 000 000 entries, ${REPETITIONS} repetitions)"
"$BUILD/bin/satnogs_bench" "${BENCH_ARGS[@]}" \
  --benchmark_out="$OUT/satnogs.json" --benchmark_out_format=json
medians "$OUT/satnogs.json" >"$OUT/medians.txt"
echo
satnogs_status=0
awk -v n="$REPETITIONS" '
  function verdict(ok) { return ok ? "target met" : "TARGET MISSED" }
  { v[$1 " " $2] = $3 }
  END {
    printf "== Medians of %d repetitions (frames table %.1f MB, telemetry page %.1f MB)\n", n, v["BM_SatnogsTable file_MB"], v["BM_SatnogsPage file_MB"]
    printf "frames table into store + raw log   %7.1f MB/s (%.3f s)   target >= 250 MB/s: %s\n", v["BM_SatnogsTable MB_per_s"], v["BM_SatnogsTable seconds"], verdict(v["BM_SatnogsTable MB_per_s"] >= 250)
    printf "telemetry page into store + raw log %7.1f MB/s (%.3f s)   target >= 150 MB/s: %s\n", v["BM_SatnogsPage MB_per_s"], v["BM_SatnogsPage seconds"], verdict(v["BM_SatnogsPage MB_per_s"] >= 150)
    printf "frames table peak memory            %7.1f MB of %.1f MB (store %.0f bytes/record + file): %s\n", v["BM_SatnogsTableMemory peak_MB"], v["BM_SatnogsTableMemory target_MB"], v["BM_SatnogsTableMemory store_bytes_per_record"], verdict(v["BM_SatnogsTableMemory peak_over_target"] <= 1)
    printf "telemetry page peak memory          %7.1f MB of %.1f MB (store %.0f bytes/record + file): %s\n", v["BM_SatnogsPageMemory peak_MB"], v["BM_SatnogsPageMemory target_MB"], v["BM_SatnogsPageMemory store_bytes_per_record"], verdict(v["BM_SatnogsPageMemory peak_over_target"] <= 1)
    printf "wc -l on the table                  %7.3f s (%.0f MB/s)\n", v["BM_WcLinesTable seconds"], v["BM_WcLinesTable MB_per_s"]
    printf "wc -l on the page                   %7.3f s (%.0f MB/s)\n", v["BM_WcLinesPage seconds"], v["BM_WcLinesPage MB_per_s"]
    missed = !(v["BM_SatnogsTable MB_per_s"] >= 250) || !(v["BM_SatnogsPage MB_per_s"] >= 150) ||
             !(v["BM_SatnogsTableMemory peak_over_target"] <= 1) || !(v["BM_SatnogsPageMemory peak_over_target"] <= 1)
    exit missed ? 3 : 0
  }' "$OUT/medians.txt" || satnogs_status=$?

# The JSON library of the page reader: the same entries read by simdjson (the
# reader) and by nlohmann-json, as the page and as a bare array. A comparison,
# not a target; status 1 when a reader the build has gave no figures.
echo
nlohmann_built=0
case "$("$BUILD/bin/satnogs_bench" --benchmark_list_tests)" in
  *BM_JsonRead_nlohmann*) nlohmann_built=1 ;;
esac
json_status=0
awk -v n="$REPETITIONS" -v nlohmann="$nlohmann_built" '
  { v[$1 " " $2] = $3 }
  function row(label, reader,   page, array) {
    page = "BM_JsonRead_" reader "_page"; array = "BM_JsonRead_" reader "_array"
    if (!((page " MB_per_s") in v)) return 0
    printf "%-28s %7.1f MB/s %7.1f MB    %7.1f MB/s %7.1f MB\n", label,
      v[page " MB_per_s"], v["BM_JsonMemory_" reader "_page peak_MB"],
      v[array " MB_per_s"], v["BM_JsonMemory_" reader "_array peak_MB"]
    return 1
  }
  END {
    printf "== JSON reader, file into the frames a load decodes: medians of %d repetitions\n", n
    printf "   (speed, and peak resident memory above the empty program; page %.1f MB, array %.1f MB)\n", v["BM_JsonRead_simdjson_page file_MB"], v["BM_JsonRead_simdjson_array file_MB"]
    printf "%-31s%-27s%s\n", "", "results page", "bare array"
    if (!row("simdjson on-demand (reader)", "simdjson")) {
      print "run_benchmarks: no figures of the simdjson reader" > "/dev/stderr"
      exit 1
    }
    if (!nlohmann) {
      print "nlohmann-json was not found at the build (nlohmann-json3-dev): no comparison"
      exit 0
    }
    if (!row("nlohmann-json, document", "nlohmann-dom") || !row("nlohmann-json, SAX", "nlohmann-sax")) {
      print "run_benchmarks: no figures of nlohmann-json" > "/dev/stderr"
      exit 1
    }
    printf "simdjson / nlohmann (page)   %5.1f x faster than the document, %.1f x than SAX\n",
      v["BM_JsonRead_simdjson_page MB_per_s"] / v["BM_JsonRead_nlohmann-dom_page MB_per_s"],
      v["BM_JsonRead_simdjson_page MB_per_s"] / v["BM_JsonRead_nlohmann-sax_page MB_per_s"]
  }' "$OUT/medians.txt" || json_status=$?
[ "$json_status" -ne 0 ] && exit "$json_status"
[ "${core_status:-0}" -ne 0 ] && exit "$core_status"
exit "$satnogs_status"

#!/usr/bin/env bash
# The CLI on one log beside the system's own tools, medians of REPS runs:
# decoding alone (tlm of one record: every frame decoded, nothing kept),
# csv to /dev/null and to a file, on one core (ORVILEX_THREADS=1) and on
# all; `wc -l` of the log and `dd conv=fsync` of the CSV's bytes as the
# floors; peak resident memory; line count and md5 of the outputs.
#
#   bench/cli_figures.sh BUILD LOG [REPS]    (BUILD: a build directory, e.g. build-bench)
#
# The CSV and its copy are written next to the log and removed at the end.
set -euo pipefail

BUILD="$1"
LOG="$2"
REPS="${3:-5}"
CLI="$BUILD/bin/orvilex-cli"
OUT="${LOG%.*}.figures.csv"
COPY="${LOG%.*}.figures-dd.csv"
TIMES="$(mktemp)"
trap 'rm -f "$OUT" "$COPY" "$TIMES"' EXIT

# Runs the command REPS times, each after removing the outputs; prints
# "median_seconds max_rss_kb median_cpu_seconds" (cpu: user + system).
# KEEP_OUT=1 keeps the CSV (dd's source).
measure() {
  local times=() cpus=() rss=0
  for _ in $(seq "$REPS"); do
    rm -f "$COPY"
    [ "${KEEP_OUT:-0}" = 1 ] || rm -f "$OUT"
    local start end kb
    start="$(date +%s%N)"
    /usr/bin/time -f '%M %U %S' -o "$TIMES" "$@" >/dev/null 2>&1
    end="$(date +%s%N)"
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')")
    read -r kb user system < <(tail -n1 "$TIMES")
    cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    [ "$kb" -gt "$rss" ] && rss="$kb"
  done
  echo "$(median "${times[@]}") $rss $(median "${cpus[@]}")"
}

median() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 }
    END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

bytes="$(stat -c %s "$LOG")"
cat "$LOG" >/dev/null  # in the page cache, as for every run below

read -r wc_s _ < <(measure wc -l "$LOG")
read -r dec1_s dec1_kb dec1_cpu < <(measure env ORVILEX_THREADS=1 "$CLI" tlm --record 1 -o /dev/null "$LOG")
read -r decn_s decn_kb decn_cpu < <(measure "$CLI" tlm --record 1 -o /dev/null "$LOG")
read -r csv1_s csv1_kb csv1_cpu < <(measure env ORVILEX_THREADS=1 "$CLI" csv -o /dev/null "$LOG")
read -r csvn_s csvn_kb csvn_cpu < <(measure "$CLI" csv -o /dev/null "$LOG")
read -r file_s file_kb file_cpu < <(measure "$CLI" csv -o "$OUT" "$LOG")
"$CLI" csv -o "$OUT" "$LOG" >/dev/null
csv_bytes="$(stat -c %s "$OUT")"
lines="$(wc -l <"$OUT")"
md5_file="$(md5sum <"$OUT" | cut -d' ' -f1)"
md5_one="$(ORVILEX_THREADS=1 "$CLI" csv -o - "$LOG" | md5sum | cut -d' ' -f1)"
# dd reads the CSV from the page cache and writes a new file, made durable.
read -r dd_s _ < <(KEEP_OUT=1 measure dd if="$OUT" of="$COPY" bs=1M conv=fsync status=none)
records=$((lines - 1))

awk -v n="$REPS" -v name="$LOG" -v b="$bytes" -v r="$records" -v cb="$csv_bytes" -v cores="$(nproc)" \
  -v wc="$wc_s" -v d1="$dec1_s" -v dn="$decn_s" -v c1="$csv1_s" -v cn="$csvn_s" -v f="$file_s" \
  -v dd="$dd_s" -v k1="$dec1_kb" -v kn="$decn_kb" -v kc1="$csv1_kb" -v kcn="$csvn_kb" -v kf="$file_kb" \
  -v lines="$lines" -v m1="$md5_one" -v mf="$md5_file" -v u1="$dec1_cpu" -v un="$decn_cpu" \
  -v v1="$csv1_cpu" -v vn="$csvn_cpu" -v vf="$file_cpu" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
  BEGIN {
    printf "== %s: %d records, %.1f MB; medians of %d runs; %d cores, load %s\n", name, r, b / 1e6, n, cores, load
    printf "wc -l log                    %8.3f s  %8.0f MB/s\n", wc, b / 1e6 / wc
    printf "decode, 1 core (tlm)         %8.3f s  %8.0f MB/s           peak %6.1f MB  cpu %.2f s\n", d1, b / 1e6 / d1, k1 / 1024, u1
    printf "decode, all cores (tlm)      %8.3f s  %8.0f MB/s  %5.1f x  peak %6.1f MB  cpu %.2f s\n", dn, b / 1e6 / dn, d1 / dn, kn / 1024, un
    printf "csv -o /dev/null, 1 core     %8.3f s  %8.2f M records/s    peak %6.1f MB  cpu %.2f s\n", c1, r / 1e6 / c1, kc1 / 1024, v1
    printf "csv -o /dev/null, all cores  %8.3f s  %8.2f M records/s    peak %6.1f MB  cpu %.2f s\n", cn, r / 1e6 / cn, kcn / 1024, vn
    printf "csv -o FILE, all cores       %8.3f s  %8.0f MB/s           peak %6.1f MB  cpu %.2f s\n", f, cb / 1e6 / f, kf / 1024, vf
    printf "dd conv=fsync of the CSV     %8.3f s  %8.0f MB/s  csv file / dd = %.2f\n", dd, cb / 1e6 / dd, f / dd
    printf "CSV: %d lines, %.1f MB, md5 %s (file, all cores), %s (stdout, 1 core)\n", lines, cb / 1e6, mf, m1
  }'

#!/usr/bin/env bash
# Decodes and exports the 1 000 000-frame benchmark log once with the
# sanitizer build of orvilex-cli (AddressSanitizer + UndefinedBehaviorSanitizer,
# build-asan/) and prints how long each step took. Any sanitizer report stops
# the run and fails the script; so does an output of the wrong size.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

orvilex_ensure_packages
# The log comes from the ordinary benchmark build; only the CLI is sanitized
# (in the sanitizer suite's build, build-asan/).
orvilex_build "$ORVILEX_ROOT/build-bench" -DORVILEX_BUILD_BENCH=ON -DORVILEX_BUILD_TESTS=OFF \
  -- orvilex-make-bench-log
orvilex_build "$ORVILEX_ROOT/build-asan" -DORVILEX_SANITIZE=address,undefined \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -- orvilex-cli

CLI="$ORVILEX_ROOT/build-asan/bin/orvilex-cli"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/orvilex-sanitized-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

"$ORVILEX_ROOT/build-bench/bin/orvilex-make-bench-log" "$WORK/pass.kss" 1000000
orvilex_sanitizer_environment
export LC_ALL=C

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
expect_lines() {
  local file="$1" want="$2" got
  got="$(wc -l <"$file")"
  if [ "$got" -ne "$want" ]; then
    echo "sanitized_run: $file has $got lines, expected $want" >&2
    exit 1
  fi
}

start="$(now)"
"$CLI" csv -o "$WORK/pass.csv" "$WORK/pass.kss"
t_csv="$(now)"
expect_lines "$WORK/pass.csv" 1000001
"$CLI" tlm --record 1000000 -o "$WORK/pass.tlm" "$WORK/pass.kss"
t_tlm="$(now)"
expect_lines "$WORK/pass.tlm" 46
"$CLI" raw "$WORK/pass.kss" >"$WORK/pass.raw"
t_raw="$(now)"
expect_lines "$WORK/pass.raw" 1000000

echo
echo "Sanitized run (ASan + UBSan, halting on the first report) of 1 000 000 frames: clean"
echo "  decode + CSV table       $(elapsed "$start" "$t_csv") s"
echo "  decode + listing         $(elapsed "$t_csv" "$t_tlm") s"
echo "  decode + raw frame log   $(elapsed "$t_tlm" "$t_raw") s"
echo "  total                    $(elapsed "$start" "$t_raw") s"

# Shared by ./run and ./test: installs what is missing and builds.
# shellcheck shell=bash

ORVILEX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVILEX_PACKAGES=(cmake g++ make qt6-base-dev qt6-svg-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev fonts-dejavu-core fonts-liberation xvfb xauth
  dpkg-dev file lintian man-db bsdextrautils desktop-file-utils appstream shared-mime-info
  influxdb influxdb-client python3-pandas)

# Installs the Debian packages named (or the project's list) that are missing.
orvilex_ensure_packages() {
  local wanted=("$@")
  [ ${#wanted[@]} -gt 0 ] || wanted=("${ORVILEX_PACKAGES[@]}")
  local missing=()
  local p
  for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

# How many compile jobs and tests run at once: ORVILEX_JOBS, else one per core.
orvilex_jobs() {
  echo "${ORVILEX_JOBS:-$(nproc)}"
}

# orvilex_build DIR [cmake options...] [-- targets...]: configures and builds
# into DIR (only the targets named after "--", when there are any).
orvilex_build() {
  local dir="$1"
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  cmake -S "$ORVILEX_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$dir" --parallel "$(orvilex_jobs)" --target "$@"
  else
    cmake --build "$dir" --parallel "$(orvilex_jobs)"
  fi
}

# --- sanitizer build -------------------------------------------------------

# Reports stop the program at once with exit status 86, which no test expects
# from a program, so a report can never pass for an ordinary failure.
orvilex_sanitizer_environment() {
  # The suppressions (tests/asan.supp) name third-party libraries only, so the
  # strict checks stay for our code.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$ORVILEX_ROOT/tests/asan.supp"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=86"
  # Leaks inside third-party libraries only (Qt, fontconfig, libdbus); never our code.
  export LSAN_OPTIONS="suppressions=$ORVILEX_ROOT/tests/lsan.supp:print_suppressions=0"
}

# Builds the core, the CLI, the window and all tests with AddressSanitizer
# and UndefinedBehaviorSanitizer into DIR and runs the whole suite there.
orvilex_test_sanitized() {
  local dir="$1"
  orvilex_build "$dir" -DORVILEX_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=RelWithDebInfo
  orvilex_sanitizer_environment
  (cd "$dir" && ctest --output-on-failure --parallel "$(orvilex_jobs)" --timeout 900)
}

# --- fuzzing ---------------------------------------------------------------

# Builds the libFuzzer targets with clang into DIR (the core and the rest of
# the tree with the fuzzer's coverage and the sanitizers, see CMakeLists.txt).
orvilex_build_fuzz() {
  local dir="$1"
  orvilex_ensure_packages clang-14 libclang-rt-14-dev
  local clang
  clang="$(command -v clang++-14 || command -v clang++)"
  orvilex_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clang" \
    -DORVILEX_BUILD_FUZZ=ON -DORVILEX_BUILD_GUI=OFF -DORVILEX_BUILD_TESTS=OFF
}

# orvilex_run_fuzz DIR SECONDS: runs every target (the list fuzz/CMakeLists.txt
# wrote into DIR) for SECONDS on the seed corpus (fuzz/corpus/<target>) plus
# what earlier runs in DIR found, and prints how many inputs each ran. Fails
# when a target found a fault; the input that caused it is kept in DIR/artifacts/.
orvilex_run_fuzz() {
  local dir="$1" seconds="$2"
  local failed=0 target log runs
  local targets=()
  mapfile -t targets <"$dir/fuzz/fuzz_targets.txt"
  if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets listed in $dir/fuzz/fuzz_targets.txt" >&2
    return 1
  fi
  mkdir -p "$dir/artifacts"
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  for target in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$target"
    log="$dir/artifacts/$target.log"
    echo "fuzzing $target for $seconds s"
    if "$dir/bin/$target" -max_total_time="$seconds" -max_len=8192 -timeout=25 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" \
        "$dir/corpus/$target" "$ORVILEX_ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
      runs="$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 inputs in \2 s/p' "$log")"
      echo "  $target: ${runs:-?}, no finding"
    else
      failed=1
      echo "  $target: FOUND A FAULT; the input is in $dir/artifacts/$target-*" >&2
      grep -E 'ERROR|check failed|runtime error|SUMMARY|Test unit written' "$log" | head -20 >&2 || true
    fi
  done
  return "$failed"
}

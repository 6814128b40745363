#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz/ and runs each for the given
# number of seconds, all at the same time, one process each:
#   scripts/fuzz.sh [seconds-per-target] [target...]
# The targets are parse_edit_real_fuzz, parse_int_fuzz, format_edit_real_fuzz, bounce_fuzz,
# table_file_fuzz, session_file_fuzz, state_line_fuzz and states_reader_fuzz (all of them when
# none is named; 600 seconds each by default). The corpus grows in build-fuzz/corpus/<target>,
# starting from the seeds in fuzz/seeds/<target>; a crashing input is saved as
# build-fuzz/findings/<target>-crash-..., the log is build-fuzz/logs/<target>.log.
# Exits non-zero when any target found something (a crash, a sanitizer report, a timeout or
# running out of memory). These long runs are not part of the tests or of CI; the tests only run
# each target once over its kept seeds (tests/fuzz/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
if [[ ! "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [seconds-per-target] [target...]" >&2
  exit 2
fi
all=(parse_edit_real_fuzz parse_int_fuzz format_edit_real_fuzz bounce_fuzz table_file_fuzz
  session_file_fuzz state_line_fuzz states_reader_fuzz)
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=("${all[@]}")
fi

scripts/setup-deps.sh clang-14 libclang-rt-14-dev
build=build-fuzz
cxx="${CXX_FUZZ:-clang++-14}"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 --target "${targets[@]}"

# The longest input each target needs: long enough for the digits of a halfway case of the
# smallest denormal, a double, the few bytes of a table and a state, a table file or a session
# with a table file in it, a state line, or a states file of some dozens of lines.
max_len() {
  case "$1" in
    parse_edit_real_fuzz) echo 1024 ;;
    parse_int_fuzz) echo 128 ;;
    format_edit_real_fuzz) echo 8 ;;
    table_file_fuzz | session_file_fuzz) echo 4096 ;;
    state_line_fuzz) echo 256 ;;
    states_reader_fuzz) echo 2048 ;;
    *) echo 64 ;;
  esac
}

mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
declare -A pids
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target-")
  if [[ -f "fuzz/$target.dict" ]]; then
    args+=(-dict="fuzz/$target.dict")
  fi
  seeds=()
  if [[ -d "fuzz/seeds/$target" ]]; then
    seeds=("fuzz/seeds/$target")
  fi
  echo "running $target for $seconds s (log $build/logs/$target.log)"
  "$build/$target" "${args[@]}" "$corpus" "${seeds[@]}" >"$build/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

status=0
for target in "${targets[@]}"; do
  if wait "${pids[$target]}"; then
    result="ok"
  else
    result="FINDING (see $build/logs/$target.log and $build/findings/)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log" | tail -n 1)
  echo "$target: ${runs:-?} executions in $seconds s: $result"
done
exit "$status"

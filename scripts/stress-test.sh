#!/usr/bin/env bash
# Runs the Sleetwick, chipsim and Corbelle tests N times in a row on a machine kept busy:
# one CPU hog per core, the tests pinned to two cores. Prints one line per run and a
# summary; exits 1 when any run had a failing test.
#
#   scripts/stress-test.sh [runs] [gtest filter]   (globs joined by ":", e.g. "*WriteFlow*:*Register*")
#
# Environment: BUILD (build folder, default build-test), TEST_CORES (taskset list for the
# tests, default 0,1), HOG_CORES (taskset list for the hogs, default every core),
# HOGS (number of hogs, default one per core of HOG_CORES).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
filter=${2:-*}
build=${BUILD:-build-test}
test_cores=${TEST_CORES:-0,1}
hog_cores=${HOG_CORES:-0-$(($(nproc) - 1))}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON -DWB_TESTS=ON >/dev/null
cmake --build "$build" -j3 --target sleetwick_unit_tests sleetwick_e2e_tests Sleetwick chipsim chipsim_tests \
  Corbelle corbelle_tests corbelle_e2e_tests >/dev/null

# The unit and end-to-end tests of the flashing tool, the simulator and the station program.
tests=("$build/flashtool/sleetwick_unit_tests" "$build/flashtool/sleetwick_e2e_tests"
       "$build/tools/chipsim/chipsim_tests" "$build/stationscript/corbelle_tests"
       "$build/stationscript/corbelle_e2e_tests")
for t in "${tests[@]}"; do [ -x "$t" ] || { echo "missing $t" >&2; exit 1; }; done

hog_count=${HOGS:-$(taskset -c "$hog_cores" nproc)}
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogs[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_hogs EXIT
trap 'exit 1' INT TERM
for _ in $(seq "$hog_count"); do
  taskset -c "$hog_cores" sh -c 'while :; do :; done' &
  hogs+=($!)
done
echo "stress: $hog_count hogs on cores $hog_cores, tests on cores $test_cores, $runs runs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
logs="$build/stress-logs"
mkdir -p "$logs"
failed_runs=0
for run in $(seq "$runs"); do
  log="$logs/run-$run.txt"
  start=$(date +%s)
  result=passed
  : >"$log"
  for t in "${tests[@]}"; do
    taskset -c "$test_cores" "$t" --gtest_filter="$filter" >>"$log" 2>&1 || result=FAILED
  done
  [ "$result" = FAILED ] && failed_runs=$((failed_runs + 1))
  passed=$(grep -c '^\[       OK \]' "$log" || true)
  echo "run $run: $result in $(($(date +%s) - start)) s, $passed tests passed"
  grep '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u | sed 's/^/    /' || true
done
echo "stress: $failed_runs of $runs runs had failures (logs in $logs)"
[ "$failed_runs" -eq 0 ]

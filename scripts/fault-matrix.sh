#!/usr/bin/env bash
# Runs the whole fault matrix: every command word of the station run against every answer
# fault of the simulated chip, for both chip models and both rates (FAULT_MATRIX=full), in
# Sleetwick's end-to-end tests and in Corbelle's. Prints the rows run and the false
# successes of each suite and in all; exits 1 when any row failed.
#
#   scripts/fault-matrix.sh
#
# Environment: BUILD (build folder, default build-test), FAULT_MATRIX_JOBS (rows of a suite
# run at once: Sleetwick's suite runs them inside one process, Corbelle's in that many shards).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-test}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DWB_SANITIZE=ON -DWB_TESTS=ON >/dev/null
targets=(sleetwick_e2e_tests Sleetwick chipsim Corbelle corbelle_tests)
# Corbelle's end-to-end tests are a target of their own when the build has them.
if cmake --build "$build" --target help | grep '^\.\.\. corbelle_e2e_tests$' >/dev/null; then
  targets+=(corbelle_e2e_tests)
fi
cmake --build "$build" -j3 --target "${targets[@]}" >/dev/null

export FAULT_MATRIX=full
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
logs="$build/fault-matrix-logs"
mkdir -p "$logs"

total_rows=0
total_false=0
status=0
for t in "$build/flashtool/sleetwick_e2e_tests" "$build/stationscript/corbelle_tests" \
         "$build/stationscript/corbelle_e2e_tests"; do
  [ -x "$t" ] || continue
  log="$logs/$(basename "$t").txt"
  start=$(date +%s)
  if [ "$(basename "$t")" = sleetwick_e2e_tests ]; then
    "$t" --gtest_filter='*FaultMatrix*' >"$log" 2>&1 || status=1
  else
    # One row per process at a time: run the rows in shards side by side.
    shards=${FAULT_MATRIX_JOBS:-4}
    pids=()
    for ((i = 0; i < shards; i++)); do
      GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$t" --gtest_filter='*FaultMatrix*' >"$log.$i" 2>&1 &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    for ((i = 0; i < shards; i++)); do cat "$log.$i"; rm -f "$log.$i"; done >"$log"
  fi
  # One result line per row: "[       OK ] Suite/Name.Row/..." or "[  FAILED  ] Suite/Name.Row/... (N ms)".
  rows=$(grep -cE '^\[ +(OK|FAILED) +\] [A-Za-z].*FaultMatrix.* \([0-9]+ ms\)$' "$log" || true)
  failed=$(grep -cE '^\[  FAILED  \] [A-Za-z].*FaultMatrix.* \([0-9]+ ms\)$' "$log" || true)
  # Each suite prints its own count of false successes ("K false successes" / "K false SUCCESS").
  false_count=$({ grep -oE '[0-9]+ false (successes|SUCCESS)' "$log" || true; } | awk '{s += $1} END {print s + 0}')
  [ "$rows" -eq 0 ] && continue
  echo "$(basename "$t"): $rows rows, $failed failed, $false_count false successes in $(($(date +%s) - start)) s"
  grep -E '^\[  FAILED  \] [A-Za-z].*FaultMatrix.* \([0-9]+ ms\)$' "$log" | sed 's/^/    /' || true
  total_rows=$((total_rows + rows))
  total_false=$((total_false + false_count))
done
echo "fault matrix: $total_rows rows, $total_false false successes (logs in $logs)"
[ "$status" -eq 0 ] && [ "$total_rows" -gt 0 ]

#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build-fuzz and runs each
# over a copy of its seed corpus for the given seconds (default 30). Fails on the
# first crash, hang, memory blow-up or sanitizer report; the input that caused it
# is left in build-fuzz/artifacts/.
#   scripts/fuzz.sh [seconds] [target-name-regex]   (e.g. 'hcidecode|dtmevents')
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}
pattern=${2:-}
WITH_FUZZ=1 scripts/install-deps.sh
jobs=${FUZZ_JOBS:-$(nproc)}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DWB_FUZZ=ON -DWB_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_all
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/artifacts build-fuzz/corpus build-fuzz/logs
failed=()
ran=0
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  [ -n "$pattern" ] && ! [[ "$name" =~ $pattern ]] && continue
  ran=$((ran + 1))
  work=build-fuzz/corpus/$name
  mkdir -p "$work"
  log=build-fuzz/logs/$name.log
  echo "== $name: ${secs} s"
  if build-fuzz/fuzz/"$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix=build-fuzz/artifacts/"$name"- \
       "$work" fuzz/corpus/"$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ "$ran" -eq 0 ]; then
  echo "no fuzz target matches '$pattern'"
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}"
  exit 1
fi

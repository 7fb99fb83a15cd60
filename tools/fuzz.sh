#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for the given
# number of seconds (default 60) on its seed corpus fuzz/corpus/<target>/,
# with the dictionary fuzz/quelvane.dict.  Prints the executions of each
# target and in all.  Exits non-zero on any finding (a crash, a sanitizer
# report, a hang, a check's finding); the input that found it is kept in
# fuzz/findings/<target>/, where the test suite replays it.
#
#   bash tools/fuzz.sh [seconds]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 6 ] && jobs=6

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (apt-get install clang libclang-rt-dev)" >&2
  exit 1
fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELVANE_FUZZ=ON >/dev/null || exit 1
cmake --build build-fuzz -j "$jobs" >/dev/null || {
  cmake --build build-fuzz -j 1  # again, to show what failed
  exit 1
}

targets=(arc_file number_field answer_scan console_keys conversion)
total=0
failed=()
for target in "${targets[@]}"; do
  work=build-fuzz/corpus/$target
  findings=fuzz/findings/$target
  mkdir -p "$work" "$findings"
  log=build-fuzz/$target.log
  # New inputs go to the working corpus; the committed seeds stay as they
  # are.  A hang is an input that takes more than 10 s.
  "build-fuzz/${target}_fuzz" "$work" "fuzz/corpus/$target" \
    -dict=fuzz/quelvane.dict -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  runs=${runs:-0}
  total=$((total + runs))
  if [ "$status" -ne 0 ]; then
    failed+=("$target")
    echo "$target: FINDING after $runs executions (status $status); log $log"
    grep -E "^(finding:|==[0-9]+==ERROR|SUMMARY|.*runtime error:|ALARM|artifact_prefix|Test unit written)" "$log" | head -20
  else
    echo "$target: $runs executions in ${seconds} s, no finding"
  fi
  rmdir "$findings" 2>/dev/null
done
echo "all targets: $total executions"
[ "${#failed[@]}" -gt 0 ] && echo "findings in: ${failed[*]}"
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]

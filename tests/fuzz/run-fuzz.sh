#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a set time over a copy of its seed corpus with its dictionary.
#   tests/fuzz/run-fuzz.sh [BUILD_DIR [SECONDS [TARGET...]]]     (defaults: build-fuzz, 60, every target)
# New inputs stay in BUILD_DIR/fuzz-corpus/<target>; a finding is written to BUILD_DIR/fuzz-findings/ and
# ends the run with a failure. Add a finding, once fixed, to tests/fuzz/corpus/<target>/ so ctest replays it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build-fuzz}
seconds=${2:-60}
shift $(( $# > 2 ? 2 : $# ))

need=()
for p in clang libfuzzer-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "fuzz: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVRILO_FUZZ=ON \
  -DTAVRILO_GUI=OFF -DTAVRILO_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$here"/fuzz_*.cpp; do
    name=$(basename "$f" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

mkdir -p "$build/fuzz-findings"
status=0
for t in "${targets[@]}"; do
  program="$build/tests/fuzz/fuzz_$t"
  [ -x "$program" ] || { echo "fuzz: no program for $t"; status=1; continue; }
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  echo "== fuzz_$t: ${seconds} s"
  if ! "$program" "$work" "$here/corpus/$t" -dict="$here/$t.dict" -max_total_time="$seconds" \
       -artifact_prefix="$build/fuzz-findings/$t-" -print_final_stats=1 2>"$build/fuzz-findings/$t.log"; then
    echo "fuzz: fuzz_$t found a problem (see $build/fuzz-findings/$t.log)"
    tail -30 "$build/fuzz-findings/$t.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/fuzz-findings/$t.log" | tail -2
  fi
done
exit $status

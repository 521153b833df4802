#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) in build-fuzz/, replays every kept
# regression input, then fuzzes each target for a bounded time, several targets at once.
# Fails on any finding; a new crasher is copied to fuzz/regressions/<target>/ so that it can be
# committed and replayed from then on (the unit suite replays that folder too).
#
#   bash fuzz/run.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
build=$root/build-fuzz
cc=${BRISQUEL_FUZZ_CC:-clang-16}
cxx=${BRISQUEL_FUZZ_CXX:-clang++-16}

CC=$cc CXX=$cxx cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_FUZZ=ON >/dev/null
if ! cmake --build "$build" --target fuzz_all -j "$(nproc)" >"$build/build.log" 2>&1; then
  tail -n 60 "$build/build.log" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ -x /usr/bin/llvm-symbolizer ]; then export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer; fi

status=0
# Kept crashers first: each must now pass.
for t in "${targets[@]}"; do
  shopt -s nullglob
  inputs=("$root/fuzz/regressions/$t"/*)
  shopt -u nullglob
  if [ ${#inputs[@]} -gt 0 ]; then
    if ! "$build/fuzz/$t" "${inputs[@]}" >"$build/fuzz-$t-regressions.log" 2>&1; then
      echo "fuzz: $t fails on a kept regression input:" >&2
      tail -n 40 "$build/fuzz-$t-regressions.log" >&2
      status=1
    fi
  fi
done
[ $status -eq 0 ] || exit $status

# Then fuzz, at most as many targets at once as there are cores.
parallel=$(nproc)
pids=()
for t in "${targets[@]}"; do
  work=$build/fuzz-work/$t
  artifacts=$build/fuzz-artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/fuzz/$t" "$work" "$root/fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || true
done

summary=$build/fuzz-summary.txt
: >"$summary"
for t in "${targets[@]}"; do
  log=$build/fuzz-$t.log
  artifacts=$build/fuzz-artifacts/$t
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  corpus=$(find "$build/fuzz-work/$t" -type f | wc -l)
  if compgen -G "$artifacts/*" >/dev/null || [ -z "$runs" ]; then
    echo "fuzz: $t found a fault:" >&2
    tail -n 60 "$log" >&2
    mkdir -p "$root/fuzz/regressions/$t"
    for crash in "$artifacts"/*; do
      [ -f "$crash" ] || continue
      cp "$crash" "$root/fuzz/regressions/$t/"
      echo "fuzz: kept $(basename "$crash") in fuzz/regressions/$t/" >&2
    done
    status=1
  else
    echo "fuzz: $t: ${runs} inputs in ${secs:-?} s, corpus ${corpus} files" | tee -a "$summary"
  fi
done
exit $status

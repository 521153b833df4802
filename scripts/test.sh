#!/usr/bin/env bash
# Builds Brisquel twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test: unit tests, page-script tests, and the end-to-end tests that drive the real program
# under Xvfb with a private session bus and a local stand-in for the maker's host.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
summary=()

build() { # <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}

run_ctest() { # <dir> <label-regex> <name>
  local dir=$1 labels=$2 name=$3 count
  count=$(ctest --test-dir "$root/$dir" -N -L "$labels" | sed -n 's/^Total Tests: //p')
  ctest --test-dir "$root/$dir" -L "$labels" --output-on-failure -j "$jobs" --timeout 600
  summary+=("$name: $count tests")
}

build build
run_ctest build 'unit|e2e' "plain build (unit + end-to-end)"

build build-asan -DBRISQUEL_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$root/tests/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-asan 'unit' "sanitizer build (unit)"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

# ThreadSanitizer on the tests whose threads share our data (label "threads"): through our own
# locks, or through GLib where the hand-over is announced to it (tests/tsan.supp says why GLib's
# own accesses are ignored).
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" --target threads_tests -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
run_ctest build-tsan 'threads' "thread sanitizer build (threads)"
unset TSAN_OPTIONS

# Fuzzing: every target for a bounded time (clang + libFuzzer + ASan + UBSan); fails on any finding.
fuzz_seconds=${BRISQUEL_FUZZ_SECONDS:-60}
bash fuzz/run.sh "$fuzz_seconds"
summary+=("fuzzing: $(wc -l <build-fuzz/fuzz-summary.txt) targets, ${fuzz_seconds} s each")

if compgen -G "tests/js/*.test.mjs" >/dev/null; then
  node --test tests/js/
  summary+=("page scripts: $(ls tests/js/*.test.mjs | wc -l) node test files")
fi

echo "All tests passed — ${summary[*]}"

#!/usr/bin/env bash
# Builds Brisquel twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# every test: unit tests, page-script tests, and the end-to-end tests that drive the real program
# under Xvfb with a private session bus and a local stand-in for the maker's host.
# Run it as yourself or as root (README.md says which steps use sudo and what an ordinary user skips;
# as root nothing may be skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

# Run as the machine's root (as CI does), every test can run: one that skips or does not run fails
# the run and is named. Whoever else runs this sees the skipped tests counted and named instead.
if [ "$(id -u)" -eq 0 ]; then
  export BRISQUEL_FORBID_SKIPS=1
fi

jobs=$(nproc)
summary=()
total_tests=0
total_skipped=0

# Checks a JUnit report with scripts/test_outcomes.py and adds its counts to the summary under
# <name>; fails the run on a failed test, and where skips are forbidden on a skipped or not-run one.
count_outcomes() { # <report> <name>
  local counts
  counts=$(/usr/bin/python3 "$root/scripts/test_outcomes.py" "$1") || { echo "$2: not every test ran and passed" >&2; return 1; }
  summary+=("$2: $counts")
  [[ $counts =~ ^([0-9]+)\ tests,\ ([0-9]+)\ skipped(,\ ([0-9]+)\ not\ run)?$ ]] \
    || { echo "$2: cannot read the counts of the test report: $counts" >&2; return 1; }
  total_tests=$(( total_tests + BASH_REMATCH[1] ))
  total_skipped=$(( total_skipped + BASH_REMATCH[2] + ${BASH_REMATCH[4]:-0} ))
}

build() { # <dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_WERROR=ON "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}

run_ctest() { # <dir> <label-regex> <name> [more ctest arguments, e.g. -E <excluded>]
  local dir=$1 labels=$2 name=$3 report status=0
  shift 3
  report="$root/$dir/Testing/outcomes-${labels//[^a-z]/_}.xml"
  rm -f "$report"
  ctest --test-dir "$root/$dir" -L "$labels" "$@" --output-on-failure -j "$jobs" --timeout 600 \
    --output-junit "$report" || status=$?
  count_outcomes "$report" "$name" || status=1
  [ "$status" -eq 0 ] || exit 1
}

build build
run_ctest build 'unit|e2e' "plain build (unit + end-to-end)"

# A packager's build: an optimised build type with the default options (warnings reported, not
# fatal), as a distribution would make it; its unit tests must pass too.
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-release" -j "$jobs"
run_ctest build-release 'unit' "release build (unit)"

build build-asan -DBRISQUEL_SANITIZE=ON
# Fast unwinding is what keeps the web engine's suppression in tests/lsan.supp narrow: a stack
# recorded that way ends at the first library built without frame pointers, so only allocations
# made by the engine's own allocator carry its frame.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=1:suppressions=$root/tests/asan.supp"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run_ctest build-asan 'unit' "sanitizer build (unit)"
# The end-to-end suite against the sanitizer build's program. Every GLib slice (GObject instances
# among them) becomes an allocation of its own, so a reference never dropped shows as a leak; the
# waits are stretched for the slower instrumented program. The flood's resident-memory bound is a
# figure of the plain build (under ASan the quarantine of freed blocks, kept per thread as well,
# adds hundreds of MiB during the flood, see docs/robustness.md), so that one test is left out here.
export G_SLICE=always-malloc BRISQUEL_E2E_TIMEOUT_SCALE=${BRISQUEL_E2E_TIMEOUT_SCALE:-3}
run_ctest build-asan 'e2e' "sanitizer build (end-to-end)" -E '^e2e\.test_faults_page$'
report="$root/build-asan/Testing/outcomes-e2e-page-faults.xml"
rm -f "$report"
BRISQUEL_BINARY="$root/build-asan/src/main/Brisquel" /usr/bin/python3 tests/e2e/run.py -q \
  "--basetemp=$root/build-asan/tests/e2e/tmp/test_faults_page" "--junitxml=$report" \
  tests/e2e/test_faults_page.py -k 'not flood'
count_outcomes "$report" "sanitizer build (end-to-end page faults)"
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS G_SLICE BRISQUEL_E2E_TIMEOUT_SCALE

# ThreadSanitizer on the tests whose threads share our data (label "threads"): through our own
# locks, or through GLib where the hand-over is announced to it (tests/tsan.supp says why GLib's
# own accesses are ignored).
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISQUEL_WERROR=ON -DBRISQUEL_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" --target threads_tests -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
run_ctest build-tsan 'threads' "thread sanitizer build (threads)"
unset TSAN_OPTIONS

# Fuzzing: every target for a bounded time (clang + libFuzzer + ASan + UBSan); fails on any finding.
fuzz_seconds=${BRISQUEL_FUZZ_SECONDS:-60}
bash fuzz/run.sh "$fuzz_seconds"
summary+=("fuzzing: $(wc -l <build-fuzz/fuzz-summary.txt) targets, ${fuzz_seconds} s each")

if compgen -G "tests/js/*.test.mjs" >/dev/null; then
  report="$root/build/Testing/outcomes-page-scripts.xml"
  rm -f "$report"
  node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=junit "--test-reporter-destination=$report" tests/js/
  count_outcomes "$report" "page scripts ($(ls tests/js/*.test.mjs | wc -l) node test files)"
fi

(IFS=";"; echo "All tests passed —${summary[*]/#/ }")
echo "Total: $(( total_tests - total_skipped )) passed, 0 failed, $total_skipped skipped"

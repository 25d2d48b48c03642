#!/usr/bin/env bash
# Builds with a sanitizer and runs the suites (the end-to-end ones aside: no real window).
#   scripts/test_sanitize.sh address [SUITE...]   AddressSanitizer + UBSan, in build-asan
#   scripts/test_sanitize.sh thread [SUITE...]    ThreadSanitizer, in build-tsan
# With SUITE names (storage, api, ...) only those test programs (tests/SUITE) are built and run;
# without, everything is built and CTest runs every suite but the end-to-end ones.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: test_sanitize.sh address|thread [SUITE...]}
shift
case "$kind" in
  address) build=build-asan ;;
  thread) build=build-tsan ;;
  *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac
# -O1 with line tables: reports keep file and line, and the build takes a good deal less time
# than -O2 with full debug information.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DLH_SANITIZE="$kind" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export TZ=UTC
runner=()
# ThreadSanitizer cannot map its shadow memory with the kernel's widest address randomisation.
if [[ "$kind" == thread ]] && command -v setarch >/dev/null; then runner=(setarch "$(uname -m)" -R); fi

if (($#)); then
  targets=()
  for suite in "$@"; do targets+=("test_$suite"); done
  cmake --build "$build" --target "${targets[@]}"
  failed=0
  for t in "${targets[@]}"; do
    echo "== $kind: $t"
    "${runner[@]}" "$build/$t" --gtest_brief=1 || failed=1
  done
  exit $failed
fi
cmake --build "$build"
"${runner[@]}" ctest --test-dir "$build" --output-on-failure -j2 -LE e2e

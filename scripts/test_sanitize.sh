#!/usr/bin/env bash
# Builds with a sanitizer and runs every suite but the end-to-end ones (no real window).
#   scripts/test_sanitize.sh address   AddressSanitizer + UBSan, in build-asan
#   scripts/test_sanitize.sh thread    ThreadSanitizer, in build-tsan
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: test_sanitize.sh address|thread}
case "$kind" in
  address) build=build-asan ;;
  thread) build=build-tsan ;;
  *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLH_SANITIZE="$kind" >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
runner=()
# ThreadSanitizer cannot map its shadow memory with the kernel's widest address randomisation.
if [[ "$kind" == thread ]] && command -v setarch >/dev/null; then runner=(setarch "$(uname -m)" -R); fi
"${runner[@]}" ctest --test-dir "$build" --output-on-failure -j2 -LE e2e

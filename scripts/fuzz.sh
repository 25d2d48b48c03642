#!/usr/bin/env bash
# Fuzzes every target of fuzz/ (or those in FUZZ_TARGETS) for FUZZ_SECONDS each with AFL++.
#
# Engine: AFL++ from Debian, through its libFuzzer-compatible driver, so the targets keep the
# LLVMFuzzerTestOneInput entry point that `make test` replays. Debian 12's clang 14 cannot compile
# this code base (its C++ library has no std::expected), and the AFL++ GCC plugin is built for
# another GCC revision, so the targets are instrumented by AFL++'s assembler pass (afl-g++) with
# UBSan and libstdc++ assertions. AddressSanitizer does not run under this engine; the corpus,
# findings included, is replayed under ASan by `make test-asan`.
#
# FUZZ_SECONDS (default 300) per target, FUZZ_TARGETS (default all), FUZZ_JOBS targets at once.
# Results go to build-fuzz/findings/<target>; a target with crashes fails the run and names them.
# Copy a fixed crash into fuzz/corpus/<target> so that `make test` keeps replaying it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-300}
targets=${FUZZ_TARGETS:-"time record settings call archive_name"}
build=${FUZZ_BUILD_DIR:-build-fuzz}
out=${FUZZ_OUT:-$build/findings}

CC=afl-gcc CXX=afl-g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLH_FUZZ_ONLY=ON -DLH_FUZZ_ENGINE=afl -DLH_WERROR=OFF -DCCACHE_PROGRAM=CCACHE_PROGRAM-NOTFOUND \
  -DCMAKE_CXX_FLAGS="-fsanitize=undefined -fno-sanitize-recover=all -D_GLIBCXX_ASSERTIONS" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=undefined" >/dev/null
AFL_QUIET=1 cmake --build "$build"

# The driver's persistent mode is fast but, under this instrumentation, some targets never finish
# their first input in it (time, record, call) while others abort in file mode (settings,
# archive_name): each target runs in persistent mode first and, when that cannot start, with each
# input in a fresh process through a file (@@).
afl() {
  local t=$1
  shift
  rm -rf "${out:?}/$t"
  AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
    afl-fuzz -V "$seconds" -m none -t 1000+ -i "fuzz/corpus/$t" -o "$out/$t" \
    -- "$build/fuzz/fuzz_$t" "$@" >"$out/$t.log" 2>&1 || true
}

run_one() {
  local t=$1
  afl "$t"
  if grep -q 'PROGRAM ABORT' "$out/$t.log"; then afl "$t" @@; fi
}

# FUZZ_JOBS targets run at once (default 1).
mkdir -p "$out"
jobs_max=${FUZZ_JOBS:-1}
for t in $targets; do
  echo "fuzz: $t for ${seconds}s"
  run_one "$t" &
  while (($(jobs -rp | wc -l) >= jobs_max)); do wait -n || true; done
done
wait

failed=0
for t in $targets; do
  stats="$out/$t/default/fuzzer_stats"
  if [[ ! -f "$stats" ]]; then
    echo "fuzz: $t did not run, see $out/$t.log" >&2
    failed=1
    continue
  fi
  field() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$stats"; }
  echo "fuzz: $t: $(field execs_done) runs in $(field run_time)s, $(field corpus_count) inputs," \
    "coverage $(field bitmap_cvg), $(field saved_crashes) crashes, $(field saved_hangs) hangs"
  if [[ "$(field saved_crashes)" != "0" ]]; then
    ls "$out/$t/default/crashes" >&2
    failed=1
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Runs every benchmark program that the build produced, then the window's start-up and idle
# harness (bench/startup_idle.py) with modest defaults. Pass harness options through
# LH_STARTUP_ARGS, e.g. LH_STARTUP_ARGS="--store both --reminders 10000 --pending 500 --runs 5
# --idle-seconds 60"; LH_STARTUP_ARGS=skip leaves the harness out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
found=0
for b in "$build"/bench/*_bench; do
  [[ -x "$b" ]] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
((found)) || echo "no benchmarks built"

args=${LH_STARTUP_ARGS:-}
if [[ "$args" == skip ]]; then
  :
elif [[ -x "$build/bench/lh-startprobe" && -x "$build/larkhaven" ]] && command -v Xvfb >/dev/null; then
  echo "== start-up and idle (window under Xvfb)"
  # shellcheck disable=SC2086  # the options are meant to split
  python3 bench/startup_idle.py --build "$build" $args
else
  echo "start-up harness skipped: needs larkhaven, lh-startprobe and Xvfb"
fi

# The Tasks and Reminders screens at scale in Chromium (bench/page_scale.mjs); options through
# LH_PAGE_ARGS, e.g. LH_PAGE_ARGS="--store both --tasks 10000 --reminders 2000 --runs 5";
# LH_PAGE_ARGS=skip leaves it out.
page_args=${LH_PAGE_ARGS:---store json --tasks 2000 --reminders 500 --runs 1}
if [[ "$page_args" != skip ]]; then
  if [[ -x "$build/larkhaven-devserver" && -x /usr/bin/chromium ]]; then
    echo "== Tasks and Reminders screens at scale (Chromium, browser mode)"
    # shellcheck disable=SC2086  # the options are meant to split
    node bench/page_scale.mjs --build "$build" $page_args
  else
    echo "page harness skipped: needs larkhaven-devserver and Chromium"
  fi
fi

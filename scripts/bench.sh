#!/usr/bin/env bash
# Runs every benchmark program that the build produced.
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

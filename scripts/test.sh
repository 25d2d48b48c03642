#!/usr/bin/env bash
# Runs every test suite: the C++ suites through CTest, then the front end's own tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ctest --test-dir "$build" --output-on-failure -j2
if [[ -f frontend/package.json ]]; then
  (cd frontend && npm test --silent)
fi

#!/usr/bin/env bash
# Starts the desktop program, or says why it cannot.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -x "$build/larkhaven" ]]; then
  echo "The desktop window is not built yet; nothing to run."
  exit 1
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open here."
  echo "Use 'make serve' to open Larkhaven in a browser instead."
  exit 1
fi
exec "$build/larkhaven"

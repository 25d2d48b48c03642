#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and make fuzz (afl++) need, then the front end's npm packages.
# Quiet and quick when everything is already present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config make ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libzip-dev libssl-dev libcurl4-openssl-dev
  libre2-dev libcpp-httplib-dev
  xdg-utils xvfb xauth libgl1-mesa-dri x11-utils xdotool imagemagick chromium fonts-noto-color-emoji
  libx11-dev libxdamage-dev
  dbus python3-gi desktop-file-utils appstream
  afl++
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm ci only when the lock file changed since the last install.
if [[ -f frontend/package-lock.json ]]; then
  stamp=frontend/node_modules/.lh-lock-stamp
  if [[ ! -f "$stamp" ]] || ! cmp -s frontend/package-lock.json "$stamp"; then
    echo "deps: npm ci"
    (cd frontend && npm ci --no-audit --no-fund --loglevel=error)
    cp frontend/package-lock.json "$stamp"
  fi
fi

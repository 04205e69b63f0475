#!/usr/bin/env bash
# Installs every Debian package and npm module that building, running and testing Varnok needs.
# Idempotent: when everything is present it only checks and returns quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libgtk-3-dev
  nlohmann-json3-dev libsqlite3-dev libfreetype-dev libicu-dev libutf8proc-dev
  libssl-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev zlib1g-dev
  libcgal-dev libgmp-dev libmpfr-dev libpolyclipping-dev libsecret-1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nodejs
  xvfb xauth webkit2gtk-driver dbus dbus-x11 gnome-keyring libsecret-tools xdg-utils
  admesh prusa-slicer lib3mf-dev minisign sqlite3 python3-onnx python3-fonttools python3-mapbox-earcut
  libxml2-utils librsvg2-bin openscad zbar-tools imagemagick
  python3-numpy python3-scipy python3-shapely python3-skimage potrace libpotrace-dev
  fonts-dejavu-core fonts-noto-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [ -f package-lock.json ]; then
  stamp=node_modules/.varnok-lock.sha256
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    npm ci --no-audit --no-fund --ignore-scripts
    echo "$want" > "$stamp"
  fi
fi

#!/usr/bin/env bash
# Installs every Debian package and npm module that building, running and testing Varnok needs.
# Idempotent: when everything is present it only checks and returns quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config mold
  libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libgtk-3-dev
  nlohmann-json3-dev libsqlite3-dev libfreetype-dev libicu-dev libutf8proc-dev
  libssl-dev libsodium-dev libcurl4-openssl-dev libbrotli-dev zlib1g-dev
  libcgal-dev libgmp-dev libmpfr-dev libpolyclipping-dev libsecret-1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nodejs emscripten
  xvfb xauth webkit2gtk-driver dbus dbus-x11 gnome-keyring libsecret-tools xdg-utils
  admesh prusa-slicer lib3mf-dev minisign sqlite3 python3-onnx python3-fonttools python3-mapbox-earcut
  libxml2-utils librsvg2-bin openscad zbar-tools imagemagick xdotool
  python3-numpy python3-scipy python3-shapely python3-skimage potrace libpotrace-dev
  fonts-dejavu-core fonts-noto-core unicode-data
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

# ONNX Runtime's C API header. The runtime itself (libonnxruntime.so.1) comes from the npm package
# onnxruntime-node and is loaded at run time; its declarations come from Debian's development
# package of the next release, downloaded from the machine's own configured mirror and unpacked into
# the clone (never installed, never committed). The API table only grows, so a header of an earlier
# API version declares a prefix of the table the newer runtime hands out.
ort_dir=.deps/onnxruntime-dev
if [ ! -f "$ort_dir/usr/include/onnxruntime/onnxruntime_c_api.h" ]; then
  mirror=$( (cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null || true) |
             grep -oE '^(URIs:|deb) +[^ ]+' | grep -v security | awk 'NR == 1 {print $NF}' || true)
  [ -n "$mirror" ] || { echo "install-deps: no Debian mirror configured for the ONNX Runtime header" >&2; exit 1; }
  apt_dir=$PWD/.deps/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$ort_dir"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$apt_dir/sources.list"
  apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$apt_dir" && apt-get "${apt_opts[@]}" download libonnxruntime-dev)
  dpkg-deb -x "$apt_dir"/libonnxruntime-dev_*.deb "$ort_dir"
  rm -rf "$apt_dir"
fi

#!/usr/bin/env bash
# Installs what is needed, builds Varnok and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)" varnok

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Varnok cần một màn hình để mở cửa sổ: không thấy DISPLAY hay WAYLAND_DISPLAY." >&2
  echo "(Varnok needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set. Try: xvfb-run -a ./run.sh)" >&2
  exit 1
fi
exec ./build/varnok "$@"

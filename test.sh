#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the native tests (ctest), the page tests
# (Vitest) and the end-to-end tests of the real application. The tests run inside a private D-Bus
# session with a fresh keyring, and under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)"

run=(tools/with-keyring.sh tools/run-tests.sh)
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}"
fi

# The native tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz driver; any report fails the run.
san=(tools/with-keyring.sh tools/run-sanitized.sh)
if [ -n "${DISPLAY:-}" ]; then
  "${san[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" "${san[@]}"
fi

#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the native tests (ctest), the page tests
# (Vitest) and the end-to-end tests of the real application, then the native tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer with a short run of every fuzz driver. The tests
# run inside a private D-Bus session with a fresh keyring, and under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The sanitized build and its run go beside everything else, at a lower priority: it takes the
# processors the main build leaves idle at its ends, and most of them while the page and end-to-end
# tests run. Its compile jobs are bounded by memory (tools/run-sanitized.sh). Its own keyring session,
# no display (the native tests need none); its output is shown once it ends.
san_log=build/sanitized.log
setsid nice -n 10 tools/with-keyring.sh tools/run-sanitized.sh >"$san_log" 2>&1 &
san_pid=$!
trap 'kill -- -"$san_pid" 2>/dev/null || true' EXIT

ninja -C build -j"$(nproc)"

run=(tools/with-keyring.sh tools/run-tests.sh)
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}"
fi

san_rc=0
wait "$san_pid" || san_rc=$?
trap - EXIT
cat "$san_log"
[ "$san_rc" -eq 0 ] || { echo "sanitized suite failed (exit $san_rc)"; exit "$san_rc"; }

#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the native tests (ctest), the page tests
# (Vitest) and the end-to-end tests of the real application (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)"

echo "== native tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== page tests"
npx vitest run

echo "== end-to-end tests"
e2e=(node --test --test-concurrency=1 tests/e2e/)
if [ -n "${DISPLAY:-}" ]; then
  "${e2e[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" "${e2e[@]}"
fi

#!/usr/bin/env bash
# The test suites themselves; test.sh provides the build, the keyring and the display.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== native tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== page tests"
npx vitest run

echo "== end-to-end tests"
node --test --test-concurrency=1 tests/e2e/

#!/usr/bin/env bash
# The test suites themselves; test.sh provides the build, the keyring and the display.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== native tests"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== page tests"
npx vitest run
node --test $(find geometry -name '*.test.mjs' | sort)

echo "== end-to-end tests"
# One file at a time, each under a time limit: a stuck file fails with its name (the test runner
# stops it and its applications) and the others still run. The outer limit is the backstop.
limit=${VARNOK_E2E_FILE_LIMIT:-900}
failed=()
for file in tests/e2e/*.test.mjs; do
  start=$(date +%s)
  rc=0
  timeout --kill-after=30 "$((limit + 60))" node --test --test-timeout="$((limit * 1000))" "$file" || rc=$?
  echo "-- $file: $([ "$rc" -eq 0 ] && echo passed || echo "FAILED (exit $rc)") in $(( $(date +%s) - start )) s"
  [ "$rc" -eq 0 ] || failed+=("$file")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "end-to-end tests failed in: ${failed[*]}"
  exit 1
fi

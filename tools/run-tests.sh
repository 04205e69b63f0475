#!/usr/bin/env bash
# The test suites themselves; test.sh provides the build, the keyring and the display.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== native tests"
# A per-test limit far above any test's own time: a hang fails with its name instead of stopping the run.
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 900

echo "== page tests"
npx vitest run
node --test $(find geometry -name '*.test.mjs' | sort)

echo "== end-to-end tests"
# Each file runs under a time limit: a stuck file fails with its name (the test runner stops it and
# its applications) and the others still run. The outer limit is the backstop. The files run in
# lanes side by side, the slowest first so that no lane is left with a long file at the end. Each
# application has its own data, cache and driver port, and each file its own D-Bus session and
# keyring: every application keeps its service token under the one keyring entry, which a file in
# the other lane would otherwise overwrite. They share the display. A file's output is shown whole
# once it ends.
limit=${VARNOK_E2E_FILE_LIMIT:-900}
lanes=${VARNOK_E2E_LANES:-$(( $(nproc) >= 4 ? 2 : 1 ))}
slowest_first=(maker characters timetable text templates newcomer imageassist update viewer settings)
files=()
for name in "${slowest_first[@]}"; do
  [ -f "tests/e2e/$name.test.mjs" ] && files+=("tests/e2e/$name.test.mjs")
done
for file in tests/e2e/*.test.mjs; do
  [[ " ${files[*]} " == *" $file "* ]] || files+=("$file")
done
e2e_logs=$(mktemp -d)
trap 'rm -rf "$e2e_logs"' EXIT
run_e2e_file() {
  local file=$1 log rc=0 start cache
  log="$e2e_logs/$(basename "$file").log"
  cache=$(mktemp -d "$e2e_logs/cache.XXXXXX")
  start=$(date +%s)
  XDG_CACHE_HOME=$cache timeout --kill-after=30 "$((limit + 60))" \
    env -u VARNOK_PRIVATE_BUS tools/with-keyring.sh node --test --test-timeout="$((limit * 1000))" "$file" >"$log" 2>&1 || rc=$?
  rm -rf "$cache"
  # One write per file, so that lanes ending together do not mix their lines.
  { cat "$log"; echo "-- $file: $([ "$rc" -eq 0 ] && echo passed || echo "FAILED (exit $rc)") in $(( $(date +%s) - start )) s"; } |
    flock "$e2e_logs" cat
  echo "$rc" >"$log.rc"
}
export -f run_e2e_file
export e2e_logs limit
printf '%s\0' "${files[@]}" | xargs -0 -n1 -P "$lanes" bash -c 'run_e2e_file "$1"' _ || true
failed=()
for file in "${files[@]}"; do
  rc=$(cat "$e2e_logs/$(basename "$file").log.rc" 2>/dev/null || echo missing)
  [ "$rc" = 0 ] || failed+=("$file")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "end-to-end tests failed in: ${failed[*]}"
  exit 1
fi

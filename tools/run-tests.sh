#!/usr/bin/env bash
# The test suites themselves; test.sh provides the build, the keyring, the display and the
# sanitizers' settings. Every suite runs, and the run fails if any of them failed. Each suite's
# wall time goes to the stage log that test.sh prints at its end ($VARNOK_STAGE_LOG, if set).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${VARNOK_BINARY_DIR:-build}
export VARNOK_BINARY_DIR=$build

failed_suites=()
stage_start=$(date +%s)
stage_done() {  # NAME EXIT-STATUS
  local now
  now=$(date +%s)
  [ "$2" -eq 0 ] || failed_suites+=("$1")
  [ -z "${VARNOK_STAGE_LOG:-}" ] ||
    printf '%-22s %5d s%s\n' "$1" $((now - stage_start)) "$([ "$2" -eq 0 ] || echo "  FAILED")" >>"$VARNOK_STAGE_LOG"
  stage_start=$now
}

# Both test runners leave a processor free by default, which on a machine of two is half of it.
workers=$(nproc)
# The geometry scripts' tests, the longest files first so that none is left to run alone at the
# end; then the page's own, many short files.
page_tests() {
  local rc=0 name files=()
  for name in timetable/board maker/catalog-1 maker/catalog-2 maker/catalog-3 maker/catalog-4 text/exports \
    text/build text/fonts text/options timetable/fonts timetable/memory timetable/plates; do
    [ -f "geometry/$name.test.mjs" ] && files+=("geometry/$name.test.mjs")
  done
  for name in $(find geometry -name '*.test.mjs' | sort); do
    [[ " ${files[*]} " == *" $name "* ]] || files+=("$name")
  done
  node --test --test-concurrency="$workers" "${files[@]}" || rc=$?
  npx vitest run --maxWorkers="$workers" || rc=$?
  return "$rc"
}
# A per-test limit far above any test's own time: a hang fails with its name instead of stopping the run.
native_tests() {
  ctest --test-dir "$build" --output-on-failure -j"$workers" --timeout 900
}

end_to_end_tests() {
  echo "== end-to-end tests"
  # Each file runs under a time limit: a stuck file fails with its name (the test runner stops it and
  # its applications) and the others still run. The outer limit is the backstop. The files run in
  # lanes side by side, the slowest first so that no lane is left with a long file at the end. Each
  # application has its own data, cache and driver port, and each file its own D-Bus session and
  # keyring: every application keeps its service token under the one keyring entry, which a file in
  # the other lane would otherwise overwrite. They share the display. A file's output is shown whole
  # once it ends.
  # The application's own leaks are not looked for here: the native tests do that for our code, and
  # at the window's exit the checker would only list what GTK and WebKit keep for the process's life.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  limit=${VARNOK_E2E_FILE_LIMIT:-900}
  lanes=${VARNOK_E2E_LANES:-$(( workers >= 8 ? 4 : workers >= 4 ? 2 : 1 ))}
  slowest_first=(kills load firstrun characters maker timetable text update templates newcomer settings)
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
  fi
  stage_done "end-to-end" "${#failed[@]}"
}

if [ "$workers" -ge 8 ]; then
  # The native tests end in a tail of a few long tests that leaves most processors idle; on a
  # machine this size the page tests run beside them, and the end-to-end files start as soon as the
  # native tests are done, beside the page tests' own tail. On a smaller one they would only take
  # turns.
  echo "== native tests and page tests, side by side"
  page_log=$(mktemp)
  page_start=$(date +%s)
  (page_tests >"$page_log" 2>&1; echo $? >"$page_log.rc"; echo $(( $(date +%s) - page_start )) >"$page_log.s") &
  page_pid=$!
  rc=0
  native_tests || rc=$?
  stage_done "native tests" "$rc"
  end_to_end_tests
  wait "$page_pid"
  echo "== page tests"
  cat "$page_log"
  rc=$(cat "$page_log.rc")
  [ "$rc" -eq 0 ] || failed_suites+=("page tests")
  [ -z "${VARNOK_STAGE_LOG:-}" ] ||
    printf '%-22s %5d s%s\n' "page tests (beside)" "$(cat "$page_log.s")" "$([ "$rc" -eq 0 ] || echo "  FAILED")" >>"$VARNOK_STAGE_LOG"
  rm -f "$page_log" "$page_log.rc" "$page_log.s"
  stage_start=$(date +%s)
else
  echo "== native tests"
  rc=0
  native_tests || rc=$?
  stage_done "native tests" "$rc"

  echo "== page tests"
  rc=0
  page_tests || rc=$?
  stage_done "page tests" "$rc"

  end_to_end_tests
fi

echo "== fuzz drivers"
rc=0
tools/run-fuzz.sh "$build" "${VARNOK_FUZZ_SECONDS:-5}" || rc=$?
stage_done "fuzz drivers" "$rc"

if [ ${#failed_suites[@]} -gt 0 ]; then
  echo "failed: ${failed_suites[*]}"
  exit 1
fi

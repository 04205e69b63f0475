#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus in tests/fuzz/corpus for SECONDS each, then the
# page's 3MF readers under node over tests/fuzz/page/corpus-3mf (target name "page-3mf") and the
# page's timetable preview reader over the native writer's fixture messages ("page-kvrt"):
#   tools/run-fuzz.sh BUILD_DIR SECONDS [TARGET...]
# CI gives each a few seconds on the sanitized build; a long soak gives minutes. Fails when a
# target crashes or trips a sanitizer; the input is then in varnok-fuzz-crash-TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
  targets+=(page-3mf page-kvrt)
fi
# The targets run side by side (each is one process); their lines are shown in order afterwards,
# and the run fails if any of them failed.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
for t in "${targets[@]}"; do
  if [ "$t" = page-3mf ] || [ "$t" = page-kvrt ]; then
    node "tests/fuzz/page/fuzz-${t#page-}.mjs" "$seconds" >"$out/$t" 2>&1 &
  else
    "$build/varnok-fuzz" "$t" "$seconds" "tests/fuzz/corpus/$t" >"$out/$t" 2>&1 &
  fi
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  cat "$out/${targets[$i]}"
  [ "$rc" -eq 0 ] || failed+=("${targets[$i]} (exit $rc)")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]}"
  exit 1
fi

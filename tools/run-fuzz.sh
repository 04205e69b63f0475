#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus in tests/fuzz/corpus for SECONDS each, then the
# page's 3MF readers under node over tests/fuzz/page/corpus-3mf (target name "page-3mf") and the
# page's timetable preview reader over the native writer's fixture messages ("page-kvrt"):
#   tools/run-fuzz.sh BUILD_DIR SECONDS [TARGET...]
# CI gives each a few seconds on the sanitized build; a long soak gives minutes. Fails on the
# first target that crashes or trips a sanitizer; the input is then in varnok-fuzz-crash-TARGET.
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
for t in "${targets[@]}"; do
  if [ "$t" = page-3mf ] || [ "$t" = page-kvrt ]; then
    node "tests/fuzz/page/fuzz-${t#page-}.mjs" "$seconds"
  else
    "$build/varnok-fuzz" "$t" "$seconds" "tests/fuzz/corpus/$t"
  fi
done

#!/usr/bin/env bash
# Runs every fuzz target over its seed corpus in tests/fuzz/corpus for SECONDS each:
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
fi
for t in "${targets[@]}"; do
  "$build/varnok-fuzz" "$t" "$seconds" "tests/fuzz/corpus/$t"
done

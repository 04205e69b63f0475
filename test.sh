#!/usr/bin/env bash
# Installs what is needed, builds once and runs every test against that one build: the native tests
# (ctest), the page tests (Vitest and the geometry scripts' node tests), the end-to-end tests of the
# real application, then a short run of every fuzz driver. The build is the test build: everything,
# the application included, under AddressSanitizer and UndefinedBehaviorSanitizer, so that every
# suite also checks memory and undefined behaviour. The tests run inside a private D-Bus session
# with a fresh keyring, and under Xvfb when there is no display. Each stage's wall time is printed
# at the end.
#   VARNOK_BINARY_DIR   the test build's folder (default build-test; ./run.sh builds build/)
set -euo pipefail
cd "$(dirname "$0")"

# Each stage's wall time, printed at the end however the run ends; tools/run-tests.sh adds its suites.
export VARNOK_STAGE_LOG
VARNOK_STAGE_LOG=$(mktemp)
stage_start=$(date +%s)
stage_done() {
  local now
  now=$(date +%s)
  printf '%-22s %5d s\n' "$1" $((now - stage_start)) >>"$VARNOK_STAGE_LOG"
  stage_start=$now
}
print_stages() {
  echo "== stage times"
  cat "$VARNOK_STAGE_LOG"
  rm -f "$VARNOK_STAGE_LOG"
}
trap print_stages EXIT

tools/install-deps.sh
stage_done install

export VARNOK_BINARY_DIR=${VARNOK_BINARY_DIR:-build-test}
# -O1 and line tables only: far quicker to compile than an optimised build with full debug
# information, fast enough to run, and enough for the sanitizers' stack traces to name file and line.
cmake -S . -B "$VARNOK_BINARY_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_SANITIZE=ON \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
stage_done configure

# The sanitizers' settings for every process of the run (the build runs the font-preview tool too).
# A report exits with its own status, never the 1 of an ordinary rejection of a test runner.
source tools/sanitizer/env.sh
ninja -C "$VARNOK_BINARY_DIR" -j"$(tools/build-jobs.sh)"
stage_done build

run=(tools/with-keyring.sh tools/run-tests.sh)
if [ -n "${DISPLAY:-}" ]; then
  "${run[@]}"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" "${run[@]}"
fi

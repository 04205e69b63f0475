#!/usr/bin/env bash
# Builds the native tests with AddressSanitizer and UndefinedBehaviorSanitizer in build-san and
# runs them, then gives each fuzz driver a short run over its seed corpus. Any report stops the
# process that made it (-fno-sanitize-recover=all), which fails its test and this script.
# test.sh runs it in a keyring session of its own, beside the other suites.
#   VARNOK_SAN_JOBS   parallel compile jobs (default: the processor count, but no more than one
#                     per 3 GB of available memory: a CGAL file takes up to 3 GB under the sanitizers,
#                     and test.sh runs the other suites beside this build)
set -euo pipefail
cd "$(dirname "$0")/.."

by_memory=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 3145728 ))
jobs=${VARNOK_SAN_JOBS:-$(( $(nproc) < by_memory ? $(nproc) : (by_memory > 0 ? by_memory : 1) ))}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
start=$(date +%s)
# -O1 and line tables only: far quicker to compile than the main build, and enough for the
# sanitizers' stack traces to name file and line.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
ninja -C build-san -j"$jobs" varnok_tests varnok-fuzz
echo "sanitized: built in $(( $(date +%s) - start )) s"

suppressions=$PWD/tools/sanitizer
# A report exits with its own status, never the 1 of an ordinary rejection of the runner.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:exitcode=86"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:suppressions=$suppressions/ubsan.supp"

start=$(date +%s)
# The main build's test times, when it has run, let ctest start the slowest tests first instead of
# leaving one of them for the end.
costs=Testing/Temporary/CTestCostData.txt
if [ -f "build/$costs" ] && [ ! -f "build-san/$costs" ]; then
  mkdir -p "build-san/$(dirname "$costs")"
  cp "build/$costs" "build-san/$costs"
fi
echo "== native tests, sanitized"
ctest --test-dir build-san --output-on-failure -j"$(nproc)" --timeout 600
echo "== fuzz drivers, sanitized"
tools/run-fuzz.sh build-san "${VARNOK_FUZZ_SECONDS:-5}"
echo "sanitized: ran in $(( $(date +%s) - start )) s"

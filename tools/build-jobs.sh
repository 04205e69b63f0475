#!/usr/bin/env bash
# The number of parallel compile jobs for this machine: one per processor, but no more than one
# per 3 GB of available memory (a CGAL file takes up to 3 GB under the sanitizers), so that a small
# machine neither leaves a processor idle nor swaps.
set -euo pipefail
cores=$(nproc)
by_memory=$(( $(awk '/MemAvailable/ {print $2}' /proc/meminfo) / 3145728 ))
[ "$by_memory" -gt 0 ] || by_memory=1
echo $(( cores < by_memory ? cores : by_memory ))

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The speaker's timing: a five-minute tune recorded through SDL's disk driver
# (about 30 s). Fails if any tone edge is more than one sample off its
# schedule or the end has drifted.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# The benchmark stage's tree: configured the same, so nothing is built twice.
build="$root/build-bench-ci"
"$root/scripts/install-deps" build bench
cmake -S "$root" -B "$build" -G Ninja -DZRK_BENCH=ON -DZRK_TESTS=OFF >/dev/null
cmake --build "$build" -j 4 --target music_timing_bench
out=$(timeout 300 "$build/bench/music_timing_bench" 2>&1)
echo "$out" | tail -1
error=$(echo "$out" | grep -o 'max_error_samples=[-0-9.]*' | cut -d= -f2)
drift=$(echo "$out" | grep -o 'drift_samples=[-0-9.]*' | cut -d= -f2)
[ -n "$error" ] && [ -n "$drift" ] || { echo "music timing: no result"; exit 1; }
awk -v e="$error" -v d="$drift" 'BEGIN { exit !(e <= 1 && d == 0) }' ||
  { echo "music timing: edge error $error samples, drift $drift samples"; exit 1; }

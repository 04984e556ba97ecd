#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets with clang and runs each for about a minute,
# starting from the committed seeds (and the samples); a crash, a sanitizer
# report, a broken invariant, a leak or a hang fails the stage. Whatever
# the fuzzer finds is kept in build-fuzz/run/TARGET/findings.
# ZRK_FUZZ_SECONDS sets the time per target.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-fuzz
seconds=${ZRK_FUZZ_SECONDS:-60}
"$root/scripts/install-deps" build fuzz

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DZRK_FUZZ=ON -DZRK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j4

status=0
for target_path in "$build"/fuzz/*_fuzz; do
  target=$(basename "$target_path")
  work=$build/run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/findings"
  seeds=("$root/fuzz/corpus/${target%_fuzz}")
  [ "$target" = view_fuzz ] && [ -d "$root/samples" ] && seeds+=("$root/samples")
  # The view target needs inputs past the 10,000-byte window to reach the
  # refills; key sequences need far less.
  max_len=4096
  [ "$target" = view_fuzz ] && max_len=32768
  # An uncompressed tar is 10 KiB at least.
  [ "$target" = archive_fuzz ] && max_len=16384
  [ "$target" = formats_fuzz ] && max_len=16384
  dict=()
  [ -f "$root/fuzz/${target%_fuzz}.dict" ] && dict=(-dict="$root/fuzz/${target%_fuzz}.dict")
  echo "-- $target for ${seconds}s"
  # The first directory collects what the run learns; the seeds are read only.
  if ! (cd "$work" && "$target_path" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/findings/" \
        "${dict[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1); then
    tail -n 60 "$work/log"
    echo "$target: finding in $work/findings" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/log" || true
  fi
done
exit $status

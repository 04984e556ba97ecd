#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The benchmarks build and each runs briefly; their figures are not judged
# here (shared CI machines), only that every program works.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
timeout 300 "$root/bench/run" --quick "$root/build-bench-ci" >/dev/null

#!/usr/bin/env bash
# Builds Velloran optimised and prints the benchmark tables (about six minutes;
# the hard pages of velloran_sitecheck_bench want about 1 GB of disk for a moment).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELLORAN_BENCH=ON -DBUILD_TESTING=OFF
cmake --build build-bench --parallel "$(nproc)" --target velloran_bench velloran_sitecheck_bench
build-bench/bench/velloran_bench
exec build-bench/bench/velloran_sitecheck_bench

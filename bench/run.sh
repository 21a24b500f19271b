#!/usr/bin/env bash
# Builds Velloran optimised and prints the benchmark tables (about eight minutes;
# the hard pages of velloran_sitecheck_bench want about 1 GB of disk for a moment,
# velloran_window_bench about 400 MB for its 50,000 pages and its large page).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELLORAN_BENCH=ON -DBUILD_TESTING=OFF
cmake --build build-bench --parallel "$(nproc)" --target velloran_bench velloran_sitecheck_bench velloran_window_bench
build-bench/bench/velloran_bench
build-bench/bench/velloran_window_bench
exec build-bench/bench/velloran_sitecheck_bench
